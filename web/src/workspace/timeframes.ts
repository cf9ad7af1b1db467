// The timeframe catalogue of the toolbar, the user's favourite timeframes kept in local storage,
// and the catalogue search of the timeframe panel.

export interface TimeframeEntry {
  id: string;
  label: string;
  barLabel: string;
  aliases: readonly string[];
}

export interface TimeframeGroup {
  title: string;
  items: readonly TimeframeEntry[];
}

const entry = (id: string, label: string, barLabel: string, aliases: string[]): TimeframeEntry => ({
  id,
  label,
  barLabel,
  aliases,
});

export const TIMEFRAME_GROUPS: readonly TimeframeGroup[] = [
  {
    title: '分',
    items: ['1', '2', '3', '5', '10', '15', '30', '45'].map((n) =>
      entry(`${n}m`, `${n}分`, `${n}分`, [`${n}m`, `${n}min`, `${n}分`]),
    ),
  },
  {
    title: '小时',
    items: [
      entry('60m', '1小时', '1小时', ['60m', '1h', '1小时', '60分']),
      entry('2h', '2小时', '2小时', ['2h', '120m', '2小时']),
      entry('3h', '3小时', '3小时', ['3h', '180m', '3小时']),
      entry('4h', '4小时', '4小时', ['4h', '240m', '4小时']),
    ],
  },
  {
    title: '天',
    items: [
      entry('1d', '1天', '天', ['1d', 'd', 'day', '1天', '天', '日']),
      entry('1w', '1周', '周', ['1w', 'w', 'week', '1周', '周']),
      entry('1M', '1月', '月', ['1mth', '1mo', '1月', '月']),
      entry('3M', '3月', '3月', ['3mth', '3mo', '3月', '季']),
      entry('6M', '6月', '6月', ['6mth', '6mo', '6月', '半年']),
      entry('12M', '12月', '12月', ['12mth', '1y', '12月', '年']),
    ],
  },
];

export const TIMEFRAME_CATALOGUE: readonly TimeframeEntry[] = TIMEFRAME_GROUPS.flatMap((g) => g.items);
const CATALOGUE_ORDER = new Map(TIMEFRAME_CATALOGUE.map((e, i) => [e.id, i]));

export function timeframeEntry(id: string): TimeframeEntry | undefined {
  return TIMEFRAME_CATALOGUE.find((e) => e.id === id);
}

export const FAVORITE_TIMEFRAMES_KEY = 'tivoro_favorite_timeframes';
export const DEFAULT_FAVORITE_TIMEFRAMES: readonly string[] = ['5m', '30m', '1d', '1w', '1M', '12M'];

/** The stored ids the catalogue knows, in stored order; the default when nothing usable is stored. */
export function parseFavoriteTimeframes(text: string | null): string[] {
  if (text === null) return [...DEFAULT_FAVORITE_TIMEFRAMES];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [...DEFAULT_FAVORITE_TIMEFRAMES];
  }
  if (!Array.isArray(value)) return [...DEFAULT_FAVORITE_TIMEFRAMES];
  const known = value.filter((id): id is string => typeof id === 'string' && CATALOGUE_ORDER.has(id));
  return known.length > 0 ? known : [...DEFAULT_FAVORITE_TIMEFRAMES];
}

export function readFavoriteTimeframes(): string[] {
  try {
    return parseFavoriteTimeframes(localStorage.getItem(FAVORITE_TIMEFRAMES_KEY));
  } catch {
    return [...DEFAULT_FAVORITE_TIMEFRAMES];
  }
}

export function writeFavoriteTimeframes(list: readonly string[]): void {
  try {
    localStorage.setItem(FAVORITE_TIMEFRAMES_KEY, JSON.stringify(list));
  } catch {
    // The list lives on in memory.
  }
}

/**
 * Stars or un-stars one id. Adding re-sorts into catalogue order, removing keeps the order, and
 * the last favourite is never removed (the same list comes back).
 */
export function toggleFavoriteTimeframe(list: readonly string[], id: string): readonly string[] {
  if (list.includes(id)) {
    if (list.length <= 1) return list;
    return list.filter((x) => x !== id);
  }
  if (!CATALOGUE_ORDER.has(id)) return list;
  return [...list, id].sort((a, b) => (CATALOGUE_ORDER.get(a) ?? 0) - (CATALOGUE_ORDER.get(b) ?? 0));
}

/** The catalogue groups filtered by the search text; empty groups are left out. */
export function searchTimeframes(text: string): TimeframeGroup[] {
  const q = text.trim().toLowerCase();
  if (q === '') return TIMEFRAME_GROUPS.map((g) => ({ title: g.title, items: g.items }));
  const matches = (e: TimeframeEntry) =>
    e.id.toLowerCase().includes(q) ||
    e.label.toLowerCase().includes(q) ||
    e.aliases.some((a) => a.toLowerCase().includes(q));
  return TIMEFRAME_GROUPS.map((g) => ({ title: g.title, items: g.items.filter(matches) })).filter(
    (g) => g.items.length > 0,
  );
}

/** Short labels of the tab strip's items; an unknown timeframe shows its id. */
const SHORT_LABELS: Record<string, string> = {
  '1m': '1分', '2m': '2分', '3m': '3分', '5m': '5分', '10m': '10分', '15m': '15分', '30m': '30分',
  '45m': '45分', '60m': '60分', '2h': '2时', '3h': '3时', '4h': '4时', '1d': '日', '1w': '周',
  '1M': '月', '3M': '季', '6M': '半年', '12M': '年',
};

export function shortTimeframeLabel(id: string): string {
  return SHORT_LABELS[id] ?? id;
}
