import { describe, expect, it } from 'vitest';
import { resolveKey, type KeyInput } from './keyboard';
import { isDetaching, renameValue, swapTarget } from './tabDrag';
import { newTab } from '../store/tabRecords';
import { DEFAULT_SYMBOL } from '../store/shared';

const input = document.createElement('input');
const div = document.createElement('div');
const tabs = (n: number) => Array.from({ length: n }, (_, i) => ({ id: `t${i}`, pinned: false }));

function state(over: Record<string, unknown> = {}) {
  return {
    selectedDrawingId: null,
    tabs: tabs(3),
    activeTabId: 't1',
    showSearchModal: false,
    showSettingsModal: false,
    showIndicatorsModal: false,
    showCompareModal: false,
    editingIndicatorId: null,
    editingPineOverlayId: null,
    ...over,
  } as unknown as Parameters<typeof resolveKey>[1];
}

const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({
  key: k, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, target: div, ...mods,
});

describe('the shortcut table', () => {
  it.each([
    { name: 'Escape inside a field', e: key('Escape', { target: input }), expected: { kind: 'escape' } },
    { name: 'Delete with a drawing', e: key('Delete'), s: { selectedDrawingId: 'd1' }, expected: { kind: 'deleteDrawing', id: 'd1' } },
    { name: 'Backspace while typing', e: key('Backspace', { target: input }), s: { selectedDrawingId: 'd1' }, expected: null },
    { name: 'Ctrl+Z', e: key('z', { ctrlKey: true }), expected: { kind: 'undo' } },
    { name: 'Cmd+Shift+Z', e: key('Z', { metaKey: true, shiftKey: true }), expected: { kind: 'redo' } },
    { name: 'Ctrl+T while typing', e: key('t', { ctrlKey: true, target: input }), expected: { kind: 'newTab' } },
    { name: 'Cmd+Shift+T', e: key('T', { metaKey: true, shiftKey: true }), expected: { kind: 'reopenTab' } },
    { name: 'Cmd+Alt+T', e: key('t', { metaKey: true, altKey: true }), expected: null },
    { name: 'Ctrl+W with tabs', e: key('w', { ctrlKey: true }), expected: { kind: 'closeTab', id: 't1' } },
    { name: 'Ctrl+W, one tab, main', e: key('w', { ctrlKey: true }), s: { tabs: tabs(1) }, expected: { kind: 'nothing' } },
    { name: 'Ctrl+W, one tab, detached', e: key('w', { ctrlKey: true }), s: { tabs: tabs(1) }, detached: true, expected: { kind: 'closeWindow' } },
    { name: 'Cmd+Shift+W', e: key('W', { metaKey: true, shiftKey: true }), expected: null },
    { name: 'Cmd+5', e: key('5', { metaKey: true }), expected: { kind: 'tabIndex', index: 4 } },
    { name: 'Cmd+9 is the last tab', e: key('9', { metaKey: true }), expected: { kind: 'tabIndex', index: 2 } },
    { name: 'Cmd+1 while typing', e: key('1', { metaKey: true, target: input }), expected: null },
    { name: 'Ctrl+Tab', e: key('Tab', { ctrlKey: true }), expected: { kind: 'tabOffset', delta: 1 } },
    { name: 'Ctrl+Shift+Tab', e: key('Tab', { ctrlKey: true, shiftKey: true }), expected: { kind: 'tabOffset', delta: -1 } },
    { name: 'Cmd+K while typing', e: key('k', { metaKey: true, target: input }), expected: { kind: 'search', query: '' } },
    { name: '"/"', e: key('/'), expected: { kind: 'search', query: '' } },
    { name: '"/" while typing', e: key('/', { target: input }), expected: null },
    { name: '"6"', e: key('6'), expected: { kind: 'search', query: '6' } },
    { name: '"0"', e: key('0'), expected: { kind: 'search', query: '0' } },
    { name: '"6" while typing', e: key('6', { target: input }), expected: null },
    { name: '"6" with a dialog open', e: key('6'), s: { showSettingsModal: true }, expected: null },
    { name: '"6" while editing inputs', e: key('6'), s: { editingPineOverlayId: 'p1' }, expected: null },
    { name: '"5"', e: key('5'), expected: null },
  ])('$name', ({ e, s, detached, expected }) => {
    expect(resolveKey(e, state(s), detached ?? false)).toEqual(expected);
  });
});

describe('tab drags', () => {
  it.each([
    { y: 81, count: 2, expected: true },
    { y: 80, count: 2, expected: false },
    { y: -41, count: 2, expected: true },
    { y: -40, count: 2, expected: false },
    { y: 500, count: 1, expected: false },
  ])('released at y $y with $count tabs: detach $expected', ({ y, count, expected }) => {
    expect(isDetaching(y, 0, 40, count)).toBe(expected);
  });

  it('swaps only within the same group and past the middle', () => {
    const list = ['a', 'b', 'c'].map((id, i) => ({ ...newTab(DEFAULT_SYMBOL), id, pinned: i === 0 }));
    const boxes = list.map((t, i) => ({ id: t.id, left: i * 100, width: 100 }));
    expect(swapTarget(list, 'b', 10, boxes)).toBeNull();
    expect(swapTarget(list, 'b', 249, boxes)).toBeNull();
    expect(swapTarget(list, 'b', 251, boxes)).toBe('c');
  });

  it('clears the custom title when renamed to the symbol\'s name or blank', () => {
    const tab = { ...newTab(DEFAULT_SYMBOL), customTitle: '电池' };
    expect([renameValue(tab, '宁德时代'), renameValue(tab, '  '), renameValue(tab, null), renameValue(tab, ' 龙头 ')]).toEqual([
      null, null, null, '龙头',
    ]);
  });
});
