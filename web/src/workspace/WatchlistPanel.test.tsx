import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { workspaceStore } from '../store';
import { WatchlistPanel } from './WatchlistPanel';
import { GROUPS_STORAGE_KEY } from './watchlistGroups';

const row = (thscode: string, name: string) => ({ thscode, ticker: thscode.slice(0, 6), name, exchange: 'SSE', asset_type: 'a-share' });
const stored = () => JSON.parse(localStorage.getItem(GROUPS_STORAGE_KEY) ?? 'null');
const saved = {
  activeId: 'default',
  groups: [
    { id: 'default', name: '自选表', codes: ['600519.SH'] },
    { id: 'wl_1', name: '科技', codes: ['300750.SZ'] },
  ],
};

beforeEach(() => localStorage.setItem(GROUPS_STORAGE_KEY, JSON.stringify(saved)));
afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('watchlist groups and the watchlist load', () => {
  it('leaves the stored groups alone until the core\'s watchlist arrives, then reconciles', () => {
    render(<WatchlistPanel onOpenBatchImport={() => {}} onRowClick={() => {}} />);
    // The store still holds its own empty start list: nothing is dropped or written.
    expect(stored()).toEqual(saved);
    expect(screen.getByText('当前自选表为空，点击右上角 + 添加标的')).toBeTruthy();

    act(() => workspaceStore.setState({ watchlist: [row('600519.SH', '贵州茅台'), row('300750.SZ', '宁德时代'), row('000001.SZ', '平安银行')] }));
    expect(stored().groups.map((g: { codes: string[] }) => g.codes)).toEqual([['600519.SH', '000001.SZ'], ['300750.SZ']]);
    expect(screen.getByText('贵州茅台')).toBeTruthy();

    // A loaded empty watchlist does empty the groups: the core said so.
    act(() => workspaceStore.setState({ watchlist: [] }));
    expect(stored().groups.map((g: { codes: string[] }) => g.codes)).toEqual([[], []]);
  });

  it('takes another window\'s stored groups on the storage event', () => {
    render(<WatchlistPanel onOpenBatchImport={() => {}} onRowClick={() => {}} />);
    const other = { ...saved, groups: [...saved.groups, { id: 'wl_2', name: '港股', codes: [] }] };
    localStorage.setItem(GROUPS_STORAGE_KEY, JSON.stringify(other));
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: GROUPS_STORAGE_KEY, newValue: JSON.stringify(other) }));
    });
    act(() => screen.getByTitle('切换或新建自选表').click());
    expect(screen.getByText('港股')).toBeTruthy();
  });
});
