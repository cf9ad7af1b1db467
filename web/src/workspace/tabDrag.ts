// Decisions of a tab drag in the strip, apart from the pointer plumbing.

import type { WorkspaceTab } from '../store/types';

/** The pointer must move this far from the press before a drag starts. */
export const DRAG_START_PX = 6;
/** Released more than this far above or below the strip, the tab moves into a window of its own. */
export const DETACH_DISTANCE_PX = 40;

export function passedDragStart(startX: number, startY: number, x: number, y: number): boolean {
  return Math.hypot(x - startX, y - startY) >= DRAG_START_PX;
}

export function isDetaching(y: number, stripTop: number, stripBottom: number, tabCount: number): boolean {
  return tabCount > 1 && (y > stripBottom + DETACH_DISTANCE_PX || y < stripTop - DETACH_DISTANCE_PX);
}

export interface ItemBox {
  id: string;
  left: number;
  width: number;
}

/**
 * The tab the dragged one swaps with at pointer x: the first other tab of the same group
 * (pinned or not), left to right, whose middle the pointer has passed towards it.
 */
export function swapTarget(tabs: readonly WorkspaceTab[], draggedId: string, x: number, boxes: readonly ItemBox[]): string | null {
  const from = tabs.findIndex((t) => t.id === draggedId);
  if (from < 0) return null;
  const pinned = tabs[from].pinned;
  for (let i = 0; i < tabs.length; i += 1) {
    const tab = tabs[i];
    if (i === from || tab.pinned !== pinned) continue;
    const box = boxes.find((b) => b.id === tab.id);
    if (!box) continue;
    const middle = box.left + box.width / 2;
    if ((i > from && x > middle) || (i < from && x < middle)) return tab.id;
  }
  return null;
}

export function tabTitle(tab: WorkspaceTab): string {
  return tab.customTitle || tab.activeSymbol.name || tab.activeSymbol.ticker || tab.activeSymbol.thscode;
}

/** The text a rename commits: null (follow the symbol) for a blank text or the symbol's own name. */
export function renameValue(tab: WorkspaceTab, text: string | null): string | null {
  if (text === null) return null;
  const trimmed = text.trim();
  const own = tab.activeSymbol.name || tab.activeSymbol.ticker;
  return trimmed === '' || trimmed === own ? null : trimmed;
}

/** On a Mac inside the shell, outside full screen, the strip leaves room for the window buttons. */
export function stripLeftInset(inShell: boolean, userAgent: string, platform: string, fullscreen: boolean): number {
  const text = userAgent || platform;
  return inShell && /mac/i.test(text) && !fullscreen ? 78 : 10;
}
