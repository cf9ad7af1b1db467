// The stack of triggered-alert toasts, newest first; each stays until it is dismissed.

import { BellRing, X } from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';
import { codePart } from './SidebarPanels';

export function AlertToasts() {
  const toasts = useWorkspace((s) => s.alertToasts);
  if (toasts.length === 0) return null;
  return (
    <div className="fixed bottom-12 right-16 z-50 flex w-80 flex-col gap-2" data-testid="alert-toasts">
      {toasts.map((t) => (
        <div key={t.id} role="status" className="flex gap-2 rounded-lg border border-[var(--tv-border)] bg-[var(--tv-bg)] p-3 text-[13px] shadow-lg">
          <BellRing className="h-4 w-4 shrink-0 text-[#f59e0b]" />
          <div className="min-w-0 flex-1">
            <div className="font-medium">
              价格警报触发 · {t.name} ({codePart(t.symbol)})
            </div>
            <div className="text-[12px] text-[var(--tv-text-muted)]">{t.message}</div>
          </div>
          <button type="button" title="关闭" className="h-5 w-5 shrink-0" onClick={() => workspaceStore.getState().dismissAlertToast(t.id)}>
            <X className="h-4 w-4" />
          </button>
        </div>
      ))}
    </div>
  );
}
