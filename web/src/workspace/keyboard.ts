// The workspace's global shortcuts: one key-down handler on the window checks the rules in a
// fixed order and stops at the first that applies. "Cmd" is the meta key or the control key, so
// on Linux and Windows Ctrl works wherever the hints name ⌘.

import type { WorkspaceState } from '../store';

export interface KeyInput {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

export type KeyAction =
  | { kind: 'escape' }
  | { kind: 'deleteDrawing'; id: string }
  | { kind: 'undo' }
  | { kind: 'redo' }
  | { kind: 'newTab' }
  | { kind: 'reopenTab' }
  | { kind: 'closeTab'; id: string }
  | { kind: 'closeWindow' }
  | { kind: 'nothing' }
  | { kind: 'tabIndex'; index: number }
  | { kind: 'tabOffset'; delta: number }
  | { kind: 'search'; query: string };

type KeyState = Pick<
  WorkspaceState,
  | 'selectedDrawingId'
  | 'tabs'
  | 'activeTabId'
  | 'showSearchModal'
  | 'showSettingsModal'
  | 'showIndicatorsModal'
  | 'showCompareModal'
  | 'editingIndicatorId'
  | 'editingPineOverlayId'
>;

/** True when the key goes to a text field: INPUT, TEXTAREA or content-editable. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as HTMLElement).tagName !== 'string') return false;
  const el = target as HTMLElement;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable;
}

/** True while a dialog or an editor that takes keys is open. */
export function dialogOpen(s: KeyState): boolean {
  return (
    s.showSearchModal ||
    s.showSettingsModal ||
    s.showIndicatorsModal ||
    s.showCompareModal ||
    s.editingIndicatorId !== null ||
    s.editingPineOverlayId !== null
  );
}

/**
 * The action of one key-down, or null when no rule applies. A `nothing` action still prevents
 * the default (the single-tab Cmd+W of the main window).
 */
export function resolveKey(e: KeyInput, s: KeyState, detached: boolean): KeyAction | null {
  const typing = isTypingTarget(e.target);
  const cmd = e.metaKey || e.ctrlKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;

  if (key === 'Escape') return { kind: 'escape' };
  if ((key === 'Delete' || key === 'Backspace') && !typing && s.selectedDrawingId !== null) {
    return { kind: 'deleteDrawing', id: s.selectedDrawingId };
  }
  if (cmd && key === 'z' && !typing) return { kind: e.shiftKey ? 'redo' : 'undo' };
  if (cmd && key === 't' && !e.altKey) return { kind: e.shiftKey ? 'reopenTab' : 'newTab' };
  if (cmd && !e.altKey && !e.shiftKey) {
    if (key === 'w') {
      if (s.tabs.length > 1) return { kind: 'closeTab', id: s.activeTabId };
      return detached ? { kind: 'closeWindow' } : { kind: 'nothing' };
    }
    if (!typing && key >= '1' && key <= '8' && key.length === 1) return { kind: 'tabIndex', index: Number(key) - 1 };
    if (!typing && key === '9') return { kind: 'tabIndex', index: s.tabs.length - 1 };
  }
  if (e.ctrlKey && !e.metaKey && !e.altKey && key === 'Tab') return { kind: 'tabOffset', delta: e.shiftKey ? -1 : 1 };
  if (cmd && key === 'k') return { kind: 'search', query: '' };
  if (key === '/' && !typing) return { kind: 'search', query: '' };
  if ((key === '0' || key === '6') && !e.metaKey && !e.ctrlKey && !e.altKey && !typing && !dialogOpen(s)) {
    return { kind: 'search', query: key };
  }
  return null;
}

export interface KeyEnv {
  state(): WorkspaceState;
  closeWindow(): void;
}

export function runKeyAction(action: KeyAction, env: KeyEnv): void {
  const s = env.state();
  switch (action.kind) {
    case 'escape': {
      s.setShowSearchModal(false);
      s.setShowSettingsModal(false);
      s.setShowIndicatorsModal(false);
      s.setShowCompareModal(false);
      const after = env.state();
      if (after.replay.selectingCutPoint) after.exitReplay();
      if (env.state().activeTool !== 'crosshair') env.state().setActiveTool('crosshair');
      else env.state().setSelectedDrawingId(null);
      return;
    }
    case 'deleteDrawing':
      return s.deleteDrawing(action.id);
    case 'undo':
      return s.undoDrawing();
    case 'redo':
      return s.redoDrawing();
    case 'newTab':
      void s.createTab({ duplicateCurrent: true });
      return;
    case 'reopenTab':
      void s.reopenClosedTab();
      return;
    case 'closeTab':
      void s.closeTab(action.id);
      return;
    case 'closeWindow':
      return env.closeWindow();
    case 'nothing':
      return;
    case 'tabIndex':
      void s.switchTabByIndex(action.index);
      return;
    case 'tabOffset':
      void s.switchTabByOffset(action.delta);
      return;
    case 'search':
      return s.setShowSearchModal(true, action.query);
  }
}

/** Escape is left to its default; every other rule prevents it. */
export function preventsDefault(action: KeyAction): boolean {
  return action.kind !== 'escape';
}
