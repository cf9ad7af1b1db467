// The right panel's width, kept in local storage.

export const PANEL_WIDTH_KEY = 'tivoro_right_panel_width';
export const PANEL_MIN = 220;
export const PANEL_MAX = 560;
export const PANEL_DEFAULT = 300;

export const clampWidth = (w: number) => Math.min(PANEL_MAX, Math.max(PANEL_MIN, Math.round(w)));

export function parsePanelWidth(text: string | null): number {
  if (text === null) return PANEL_DEFAULT;
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? clampWidth(n) : PANEL_DEFAULT;
}

export function readPanelWidth(): number {
  try {
    return parsePanelWidth(localStorage.getItem(PANEL_WIDTH_KEY));
  } catch {
    return PANEL_DEFAULT;
  }
}

export function writePanelWidth(width: number): void {
  try {
    localStorage.setItem(PANEL_WIDTH_KEY, String(width));
  } catch {
    // Ignored: the width lives on in memory.
  }
}
