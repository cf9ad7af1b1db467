// The full-window layer of a dialog: dims the workspace, holds the panel, and closes the dialog
// on a click that both starts and ends on the layer itself (never on one that began inside the
// panel, such as a text selection dragged out of it).

import { useRef, type CSSProperties, type ReactNode } from 'react';

export interface ModalLayerProps {
  onClose(): void;
  /** Accessible name of the dialog. */
  label: string;
  /** Panel width in px; at most 95 % of the window width. */
  width: number;
  /** Maximum panel height, as a CSS length (dynamic viewport units). */
  maxHeight: string;
  /** Distance of the panel from the top, as a CSS length; centred when absent. */
  top?: string;
  panelClassName?: string;
  testId?: string;
  children: ReactNode;
}

export function ModalLayer({ onClose, label, width, maxHeight, top, panelClassName = '', testId, children }: ModalLayerProps) {
  const downOnLayer = useRef(false);
  const panelStyle: CSSProperties = { width, maxWidth: '95vw', maxHeight, ...(top ? { marginTop: top } : {}) };
  return (
    <div
      className={`fixed inset-0 z-50 flex justify-center bg-black/40 ${top ? 'items-start' : 'items-center'}`}
      onMouseDown={(e) => {
        downOnLayer.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (downOnLayer.current && e.target === e.currentTarget) onClose();
        downOnLayer.current = false;
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        data-testid={testId}
        style={panelStyle}
        className={`flex flex-col rounded-xl border border-[var(--tv-border)] bg-[var(--tv-bg)] text-[var(--tv-text)] shadow-2xl ${panelClassName}`}
      >
        {children}
      </div>
    </div>
  );
}
