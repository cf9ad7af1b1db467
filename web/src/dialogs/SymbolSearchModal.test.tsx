import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TickerInfo } from '../bridge/types';
import { workspaceStore } from '../store';
import { installFakeShell, removeFakeShell, type FakeShell } from '../test/fakeShell';
import SymbolSearchModal from './SymbolSearchModal';
import { bestMatch } from './search/tickerSearch';

const info = (thscode: string, name: string): TickerInfo => ({
  thscode, ticker: thscode.split('.')[0], name, exchange: 'SSE', asset_type: 'a-share', currency: 'CNY',
});
const LIST = [info('600519.SH', '贵州茅台'), info('600036.SH', '招商银行'), info('601318.SH', '中国平安')];

describe('bestMatch', () => {
  it.each([
    [[], 'x', null],
    [LIST, '  ', '600519.SH'],
    [LIST, '招商银行', '600036.SH'],
    [LIST, '601318.sh', '601318.SH'],
    [LIST, '601318', '601318.SH'],
    [LIST, '6013', '600519.SH'],
  ] as const)('%#: %s', (list, query, expected) => {
    expect(bestMatch(list, query)?.thscode ?? null).toBe(expected);
  });
});

describe('SymbolSearchModal keys', () => {
  let shell: FakeShell;
  const setSymbol = vi.fn(async () => {});

  beforeEach(() => {
    vi.useFakeTimers();
    shell = installFakeShell({ search_tickers: () => LIST });
    workspaceStore.setState({ showSearchModal: true, searchInitialQuery: '6', watchlist: [], setSymbol });
  });
  afterEach(() => {
    cleanup();
    removeFakeShell();
    vi.useRealTimers();
    setSymbol.mockClear();
  });

  const openWithResults = async () => {
    render(<SymbolSearchModal />);
    await act(async () => vi.advanceTimersByTime(180));
    return screen.getByLabelText('股票代码或名称') as HTMLInputElement;
  };
  const highlighted = () => screen.getByRole('option', { selected: true }).getAttribute('data-thscode');

  it('starts with the initial query, caret at its end, and searches it once', async () => {
    const input = await openWithResults();
    expect(input.value).toBe('6');
    expect(document.activeElement).toBe(input);
    expect(input.selectionStart).toBe(1);
    expect(shell.callsOf('search_tickers')).toEqual([{ query: '6' }]);
  });

  it('arrows move the highlight cyclically; Enter opens the highlighted row; compositions are ignored', async () => {
    const input = await openWithResults();
    expect(highlighted()).toBe('600519.SH');
    fireEvent.keyDown(input, { key: 'ArrowUp' });
    expect(highlighted()).toBe('601318.SH');
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    expect(highlighted()).toBe('600036.SH');
    fireEvent.keyDown(input, { key: 'Enter', isComposing: true });
    expect(setSymbol).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Enter' });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(setSymbol).toHaveBeenCalledTimes(1);
    expect(setSymbol).toHaveBeenCalledWith(LIST[1]);
    expect(workspaceStore.getState().showSearchModal).toBe(false);
  });

  it('a failing Enter search chooses nothing and keeps the shown list', async () => {
    const input = await openWithResults();
    fireEvent.change(input, { target: { value: '贵州' } });
    shell.handlers.search_tickers = () => {
      throw '网络请求失败';
    };
    await act(async () => {
      fireEvent.keyDown(input, { key: 'Enter' });
    });
    expect(setSymbol).not.toHaveBeenCalled();
    expect(screen.getAllByRole('option')).toHaveLength(3);
    // The timed search that follows shows its failure as an empty list.
    await act(async () => vi.advanceTimersByTime(180));
    expect(screen.getByText('未找到匹配的标的')).toBeTruthy();
  });
});
