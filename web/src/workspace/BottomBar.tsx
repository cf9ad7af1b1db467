// The strip under the chart: visible-range presets, the whole history, the strategy tester
// switch with the number of strategies on the chart, and a clock in China time.

import { useEffect, useState } from 'react';
import { BarChart3, CalendarDays } from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';

export const RANGE_PRESETS = [
  { id: '1D', label: '1天' },
  { id: '5D', label: '5天' },
  { id: '1M', label: '1个月' },
  { id: '3M', label: '3个月' },
  { id: '6M', label: '6个月' },
  { id: 'YTD', label: 'YTD' },
  { id: '1Y', label: '1年' },
  { id: '5Y', label: '5年' },
  { id: 'ALL', label: '全部' },
] as const;

const CLOCK = new Intl.DateTimeFormat('zh-CN', {
  timeZone: 'Asia/Shanghai',
  hour12: false,
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
});

export function chinaClockText(at: Date): string {
  return `${CLOCK.format(at)} UTC+8`;
}

const store = () => workspaceStore.getState();

export function BottomBar() {
  const { tester, strategies } = useWorkspace((s) => ({
    tester: s.showStrategyTester,
    strategies: s.mountedScripts.filter((m) => (m.result?.strategy ?? m.strategy) != null).length,
  }));
  const [clock, setClock] = useState(() => chinaClockText(new Date()));
  useEffect(() => {
    const timer = setInterval(() => setClock(chinaClockText(new Date())), 1_000);
    return () => clearInterval(timer);
  }, []);
  const btn = 'h-7 rounded px-2 hover:bg-[var(--tv-hover)]';
  return (
    <footer data-testid="bottom-bar" className="hidden h-9 shrink-0 items-center justify-between border-t border-[var(--tv-border)] px-2 text-[13px] md:flex">
      <div className="flex items-center gap-0.5">
        {RANGE_PRESETS.map((p) => (
          <button key={p.id} type="button" className={btn} onClick={() => store().requestRange(p.id)}>
            {p.label}
          </button>
        ))}
        <div className="mx-1 h-4 w-px bg-[var(--tv-border)]" />
        <button type="button" title="跳转至指定日期" className={btn} onClick={() => store().requestRange('ALL')}>
          <CalendarDays className="h-4 w-4" />
        </button>
        <div className="mx-1 h-4 w-px bg-[var(--tv-border)]" />
        <button
          type="button"
          aria-pressed={tester}
          className={`flex items-center gap-1 ${btn} ${tester ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : ''}`}
          onClick={() => store().setShowStrategyTester(!tester)}
        >
          <BarChart3 className="h-4 w-4" />
          策略测试器
          {strategies > 0 && <span className="rounded bg-[#2962ff] px-1 text-[11px] text-white">{strategies}</span>}
        </button>
      </div>
      <span className="font-mono text-[var(--tv-text-muted)]">{clock}</span>
    </footer>
  );
}
