// Pieces shared by the dialogs: the head row with its close button, and the search field row.

import { Search, X } from 'lucide-react';
import type { KeyboardEvent, ReactNode, RefObject } from 'react';

export function DialogHeader({ icon, title, onClose }: { icon?: ReactNode; title: string; onClose(): void }) {
  return (
    <div className="flex items-center justify-between border-b border-[var(--tv-border)] px-4 py-3">
      <span className="flex items-center gap-2 text-[15px] font-semibold">
        {icon}
        {title}
      </span>
      <button type="button" title="关闭" className="rounded p-1 text-[var(--tv-text-muted)] hover:bg-[var(--tv-hover)]" onClick={onClose}>
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

export function SearchField(props: {
  inputRef: RefObject<HTMLInputElement | null>;
  value: string;
  onChange(value: string): void;
  onKeyDown?(e: KeyboardEvent<HTMLInputElement>): void;
  placeholder: string;
  label: string;
}) {
  return (
    <div className="flex items-center gap-2 border-b border-[var(--tv-border)] px-4 py-2.5">
      <Search className="h-4 w-4 shrink-0 text-[var(--tv-text-muted)]" />
      <input
        ref={props.inputRef}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
        onKeyDown={props.onKeyDown}
        placeholder={props.placeholder}
        aria-label={props.label}
        className="min-w-0 flex-1 bg-transparent text-sm outline-none placeholder:text-[var(--tv-text-muted)]"
      />
    </div>
  );
}
