// The bottom navigation of small screens: one panel at a time.

import { Bell, CandlestickChart, Code2, List, PencilRuler } from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';

export type MobileTab = 'chart' | 'watchlist' | 'drawings' | 'pine' | 'alerts';

const ENTRIES = [
  { id: 'chart', label: '图表', Icon: CandlestickChart },
  { id: 'watchlist', label: '自选', Icon: List },
  { id: 'drawings', label: '画线', Icon: PencilRuler },
  { id: 'pine', label: 'Pine', Icon: Code2 },
  { id: 'alerts', label: '警报', Icon: Bell },
] as const;

/** The mobile tab after choosing `chosen`, with its effect on the store. */
export function chooseMobileTab(current: MobileTab, chosen: MobileTab): MobileTab {
  const s = workspaceStore.getState();
  if (chosen === current && chosen !== 'chart') {
    if (chosen === 'pine') s.setShowPineDrawer(false);
    return 'chart';
  }
  if (chosen === 'pine') {
    s.setShowPineDrawer(true);
  } else {
    if (s.showPineDrawer) s.setShowPineDrawer(false);
    if (chosen === 'watchlist' || chosen === 'alerts') s.openRightPanel(chosen);
  }
  return chosen;
}

export function MobileNav({ tab, onChange }: { tab: MobileTab; onChange(tab: MobileTab): void }) {
  const running = useWorkspace((s) => s.alerts.filter((a) => a.enabled).length);
  return (
    <nav
      className="flex h-[52px] shrink-0 items-stretch border-t border-[var(--tv-border)] bg-[var(--tv-bg)] pb-[env(safe-area-inset-bottom)] md:hidden"
      data-testid="mobile-nav"
    >
      {ENTRIES.map(({ id, label, Icon }) => (
        <button
          key={id}
          type="button"
          aria-pressed={tab === id}
          className={`relative flex flex-1 flex-col items-center justify-center text-[11px] ${tab === id ? 'text-[#2962ff]' : 'text-[var(--tv-text-muted)]'}`}
          onClick={() => onChange(chooseMobileTab(tab, id))}
        >
          <Icon className="h-5 w-5" />
          {label}
          {id === 'alerts' && running > 0 && (
            <span className="absolute right-[22%] top-1 rounded-full bg-[#f23645] px-1 text-[10px] leading-4 text-white">
              {running > 99 ? '99+' : running}
            </span>
          )}
        </button>
      ))}
    </nav>
  );
}
