// The toolbar's timeframe selector: quick buttons for the favourite timeframes and a panel with
// the whole catalogue, a search field and stars that pin timeframes to the bar.

import { useEffect, useRef, useState } from 'react';
import { ChevronDown, Star } from 'lucide-react';
import { useDismiss } from './useDismiss';
import {
  readFavoriteTimeframes,
  searchTimeframes,
  timeframeEntry,
  toggleFavoriteTimeframe,
  writeFavoriteTimeframes,
} from './timeframes';

export interface TimeframeSelectorProps {
  timeframe: string;
  onSelect(timeframe: string): void;
}

export function TimeframeSelector({ timeframe, onSelect }: TimeframeSelectorProps) {
  const [favorites, setFavorites] = useState<readonly string[]>(() => readFavoriteTimeframes());
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const box = useRef<HTMLDivElement>(null);
  const search = useRef<HTMLInputElement>(null);
  useDismiss(open, box, () => setOpen(false));
  useEffect(() => {
    if (open) search.current?.focus();
  }, [open]);

  const quick = favorites.includes(timeframe) ? favorites : [...favorites, timeframe];
  const groups = searchTimeframes(query);
  const choose = (id: string) => {
    onSelect(id);
    setOpen(false);
    setQuery('');
  };
  const star = (id: string) => {
    const next = toggleFavoriteTimeframe(favorites, id);
    if (next === favorites) return;
    setFavorites(next);
    writeFavoriteTimeframes(next);
  };

  return (
    <div ref={box} className="relative flex items-center" data-testid="timeframe-selector">
      {quick.map((id) => {
        const label = timeframeEntry(id)?.barLabel ?? id;
        return (
          <button
            key={id}
            type="button"
            title={`切换至${label}K线`}
            aria-pressed={id === timeframe}
            className={`h-8 rounded px-2 text-[14px] hover:bg-[var(--tv-hover)] ${
              id === timeframe ? 'bg-[var(--tv-active-bg)] font-medium text-[var(--tv-active-text)]' : ''
            }`}
            onClick={() => onSelect(id)}
          >
            {label}
          </button>
        );
      })}
      <button
        type="button"
        title="图表周期"
        className="flex h-7 w-6 items-center justify-center rounded hover:bg-[var(--tv-hover)]"
        onClick={() => {
          setOpen((o) => !o);
          setQuery('');
        }}
      >
        <ChevronDown className="h-3.5 w-3.5" />
      </button>
      {open && (
        <div
          role="dialog"
          aria-label="图表周期"
          className="absolute left-0 top-full z-40 mt-1 w-[336px] rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] p-3 shadow-lg"
        >
          <div className="mb-2 flex items-baseline justify-between">
            <span className="font-medium">图表周期</span>
            <span className="text-[12px] text-[var(--tv-text-muted)]">点 ★ 固定到顶栏</span>
          </div>
          <input
            ref={search}
            value={query}
            placeholder="搜索周期: 5m, 2h, 1D..."
            className="mb-2 h-8 w-full rounded border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2 outline-none focus:border-[#2962ff]"
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                const first = groups[0]?.items[0];
                if (first) choose(first.id);
              } else if (e.key === 'Escape') {
                setOpen(false);
              }
            }}
          />
          {groups.length === 0 ? (
            <div className="py-4 text-center text-[var(--tv-text-muted)]">未找到匹配的周期</div>
          ) : (
            groups.map((g) => (
              <div key={g.title} className="mb-2">
                <div className="mb-1 text-[12px] text-[var(--tv-text-muted)]">{g.title}</div>
                <div className="grid grid-cols-4 gap-2">
                  {g.items.map((item) => {
                    const fav = favorites.includes(item.id);
                    const current = item.id === timeframe;
                    return (
                      <div
                        key={item.id}
                        role="button"
                        tabIndex={0}
                        data-timeframe={item.id}
                        className={`group relative flex h-8 cursor-pointer items-center justify-center rounded border border-[var(--tv-border)] ${
                          current ? 'bg-[var(--tv-text)] text-[var(--tv-bg)]' : 'hover:bg-[var(--tv-hover)]'
                        }`}
                        onClick={() => choose(item.id)}
                      >
                        {item.label}
                        <button
                          type="button"
                          title={fav ? '取消固定到顶栏' : '固定到顶栏'}
                          className={`absolute right-0.5 top-0.5 ${fav ? '' : 'invisible group-hover:visible'}`}
                          onClick={(e) => {
                            e.stopPropagation();
                            star(item.id);
                          }}
                        >
                          <Star className={`h-3 w-3 ${fav ? 'fill-[#f59e0b] text-[#f59e0b]' : ''}`} />
                        </button>
                      </div>
                    );
                  })}
                </div>
              </div>
            ))
          )}
        </div>
      )}
    </div>
  );
}
