import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { workspaceStore } from '../store';
import { flush, installFakeShell, removeFakeShell, sym, type FakeShell } from '../test/fakeShell';
import { NotesPanel } from './SidebarPanels';
import { TopToolbar } from './TopToolbar';

let shell: FakeShell;
const fail = (text: string) => () => {
  throw text;
};

beforeEach(() => {
  shell = installFakeShell();
  workspaceStore.setState({
    activeSymbol: sym('600519.SH'),
    symbolNote: '',
    symbolNoteSymbol: '600519.SH',
    symbolNoteLoadFailed: false,
    layouts: [{ id: 'lay_1', name: '盘前', config: {}, updated_at: 0 }],
    activeLayoutId: 'lay_1',
    activeLayoutName: '盘前',
  });
});
afterEach(() => {
  cleanup();
  removeFakeShell();
  localStorage.clear();
});

async function settle() {
  await act(async () => {
    await flush();
  });
}

describe('"已保存" shows only after the core kept the save', () => {
  it.each([
    { name: 'stored', handler: () => null, shown: true },
    { name: 'refused', handler: fail('数据库写入失败: disk I/O error'), shown: false },
  ])('note save $name', async ({ handler, shown }) => {
    shell.handlers.save_symbol_note = handler;
    render(<NotesPanel draft="支撑 1500" setDraft={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await settle();
    expect(shell.callsOf('save_symbol_note')).toHaveLength(1);
    expect(screen.queryByText('已保存') !== null).toBe(shown);
  });

  it.each([
    { name: 'stored', handler: () => null, shown: true },
    { name: 'refused', handler: fail('数据库写入失败: disk I/O error'), shown: false },
  ])('layout save over the active one and as a new one, $name', async ({ handler, shown }) => {
    shell.handlers.upsert_layout = handler;
    render(<TopToolbar />);
    fireEvent.click(screen.getByTitle('保存当前布局「盘前」'));
    await settle();
    expect(screen.queryByText('已保存') !== null).toBe(shown);

    cleanup();
    render(<TopToolbar />);
    fireEvent.click(screen.getByTitle('管理已保存的多个布局'));
    fireEvent.change(screen.getByPlaceholderText('输入新布局名称...'), { target: { value: '收盘' } });
    fireEvent.click(screen.getByRole('button', { name: '保存' }));
    await settle();
    expect(shell.callsOf('upsert_layout')).toHaveLength(2);
    expect(screen.queryByText('已保存') !== null).toBe(shown);
    // Either way the layout is the active one, as the store's contract says.
    expect(workspaceStore.getState().activeLayoutName).toBe('收盘');
  });
});
