// One operation per core command that the page uses. Each sends the command's name with a
// camelCase argument object and hands back the command's JSON result unchanged. Outside the
// shell most reading operations answer defaults and most writes do nothing, so the workspace
// still starts in an ordinary browser; the rest reject.

import { invokeCommand, isInShell } from './shell';
import type {
  AlertRecord,
  CandleResponse,
  ChartEvent,
  ConnectionTestResult,
  DrawingAnalyticsRequest,
  DrawingAnalyticsResult,
  DrawingRecord,
  FundamentalOverview,
  IndicatorResult,
  LayoutRecord,
  LoadMoreCandlesResponse,
  PineScriptRecord,
  PositionRecord,
  ProviderHealthStatus,
  SettingsView,
  Snapshot,
  SymbolNoteRecord,
  TickerInfo,
  WatchlistItem,
} from './types';

export const DEFAULT_FAVORITE_TOOLS: readonly string[] = [
  'rectangle',
  'text_note',
  'price_range',
  'horizontal_line',
  'fib_retracement',
  'trend_line',
];

export function defaultSettingsView(): SettingsView {
  return {
    has_api_key: false,
    api_key_preview: '',
    theme: 'light',
    default_symbol: '300750.SZ',
    color_scheme: 'intl',
    favorite_tools: [...DEFAULT_FAVORITE_TOOLS],
    alert_webhook_url: '',
    data_source_policy: 'auto',
  };
}

export const FUNDAMENTALS_OUTSIDE_SHELL_NOTE = '请在桌面端配置扶摇 API Key 后查看财务与估值数据';

/** Calls the core in the shell; outside it answers `fallback()` and sends nothing. */
function withFallback<T>(name: string, args: Record<string, unknown>, fallback: () => T): Promise<T> {
  if (!isInShell()) return Promise.resolve(fallback());
  return invokeCommand<T>(name, args);
}

const nothing = (): void => undefined;
const emptyList = <T>(): T[] => [];

// Settings and health

export const getConfig = () => withFallback<SettingsView>('get_config', {}, defaultSettingsView);
export const saveApiKey = (apiKey: string) => invokeCommand<SettingsView>('save_api_key', { apiKey });
export const saveAlertWebhook = (webhookUrl: string) =>
  invokeCommand<SettingsView>('save_alert_webhook', { webhookUrl });
export const testAlertWebhook = (webhookUrl?: string | null) =>
  invokeCommand<ConnectionTestResult>('test_alert_webhook', { webhookUrl: webhookUrl ?? null });
export const testFuyaoConnection = (apiKey?: string | null) =>
  invokeCommand<ConnectionTestResult>('test_fuyao_connection', { apiKey: apiKey ?? null });
export const saveTheme = (theme: string) => withFallback<void>('save_theme', { theme }, nothing);
export const saveColorScheme = (colorScheme: string) =>
  withFallback<void>('save_color_scheme', { colorScheme }, nothing);
export const saveFavoriteTools = (tools: string[]) =>
  withFallback<void>('save_favorite_tools', { tools }, nothing);
export const saveDataSourcePolicy = (policy: string) =>
  withFallback<SettingsView>('save_data_source_policy', { policy }, () => ({
    ...defaultSettingsView(),
    data_source_policy: policy,
  }));
export const getProviderHealth = () =>
  withFallback<ProviderHealthStatus[]>('get_provider_health', {}, emptyList);
/** Always resets every provider: the page never resets one alone. */
export const resetProviderHealth = () =>
  withFallback<ProviderHealthStatus[]>('reset_provider_health', { provider: null }, emptyList);

// Chart data

export const getCandles = (thscode: string, timeframe: string, adjust: string, forceRefresh = false) =>
  invokeCommand<CandleResponse>('get_candles', { thscode, timeframe, adjust, forceRefresh });
export const loadMoreCandles = (thscode: string, timeframe: string, adjust: string, beforeMs: number) =>
  withFallback<LoadMoreCandlesResponse>('load_more_candles', { thscode, timeframe, adjust, beforeMs }, () => ({
    candles: [],
    added_count: 0,
    has_more: false,
  }));
export const pollSnapshotsNow = () =>
  withFallback<Snapshot[]>('poll_snapshots_now', { extraCodes: null }, emptyList);
export const setChartContext = (thscode: string, timeframe: string, adjust: string) =>
  withFallback<void>('set_chart_context', { thscode, timeframe, adjust }, nothing);
export const getChartEvents = (thscode: string) => invokeCommand<ChartEvent[]>('get_chart_events', { thscode });
export const searchTickers = (query: string) => invokeCommand<TickerInfo[]>('search_tickers', { query });
export const getFundamentalOverview = (thscode: string) =>
  withFallback<FundamentalOverview>('get_fundamental_overview', { thscode }, () => ({
    thscode,
    reportPeriod: null,
    valuation: null,
    indicatorGroups: [],
    incomeRows: [],
    balanceRows: [],
    cashflowRows: [],
    note: FUNDAMENTALS_OUTSIDE_SHELL_NOTE,
  }));

// Records

export const getWatchlist = () => invokeCommand<WatchlistItem[]>('get_watchlist', {});
export const saveWatchlist = (items: WatchlistItem[]) =>
  invokeCommand<WatchlistItem[]>('save_watchlist', { items });
export const getDrawings = (symbol: string) =>
  withFallback<DrawingRecord[]>('get_drawings', { symbol }, emptyList);
export const upsertDrawing = (drawing: DrawingRecord) =>
  withFallback<void>('upsert_drawing', { drawing }, nothing);
export const deleteDrawing = (id: string) => withFallback<void>('delete_drawing', { id }, nothing);
export const clearDrawings = (symbol: string) => withFallback<void>('clear_drawings', { symbol }, nothing);
export const replaceDrawings = (symbol: string, drawings: DrawingRecord[]) =>
  withFallback<void>('replace_drawings', { symbol, drawings }, nothing);
export const getPineScripts = () => withFallback<PineScriptRecord[]>('get_pine_scripts', {}, emptyList);
export const upsertPineScript = (script: PineScriptRecord) =>
  withFallback<void>('upsert_pine_script', { script }, nothing);
export const deletePineScript = (id: string) => withFallback<void>('delete_pine_script', { id }, nothing);
export const getAlerts = () => withFallback<AlertRecord[]>('get_alerts', {}, emptyList);
export const upsertAlert = (alert: AlertRecord) => withFallback<void>('upsert_alert', { alert }, nothing);
export const deleteAlert = (id: string) => withFallback<void>('delete_alert', { id }, nothing);
export const getSymbolNote = (symbol: string) =>
  withFallback<SymbolNoteRecord | null>('get_symbol_note', { symbol }, () => null);
export const saveSymbolNote = (note: SymbolNoteRecord) =>
  withFallback<void>('save_symbol_note', { note }, nothing);
export const getLayouts = () => withFallback<LayoutRecord[]>('get_layouts', {}, emptyList);
export const upsertLayout = (layout: LayoutRecord) => withFallback<void>('upsert_layout', { layout }, nothing);
export const deleteLayout = (id: string) => withFallback<void>('delete_layout', { id }, nothing);
export const getPositions = () => withFallback<PositionRecord[]>('get_positions', {}, emptyList);
export const upsertPosition = (position: PositionRecord) =>
  withFallback<void>('upsert_position', { position }, nothing);
export const deletePosition = (symbol: string) => withFallback<void>('delete_position', { symbol }, nothing);

// Computation and windows

/** An indicator on the chart as the indicator slice holds it. */
export interface IndicatorInstanceLike {
  id: string;
  kind: string;
  pane: string;
  visible: boolean;
  params: Record<string, unknown>;
}

/**
 * Sends only the visible indicators, each as {id, kind, pane, params}; with none visible it
 * answers an empty list without calling the core.
 */
export function computeIndicators(
  thscode: string,
  timeframe: string,
  adjust: string,
  indicators: readonly IndicatorInstanceLike[],
  upColor: string,
  downColor: string,
  cutoffIndex?: number | null,
): Promise<IndicatorResult[]> {
  const requests = indicators
    .filter((ind) => ind.visible)
    .map(({ id, kind, pane, params }) => ({ id, kind, pane, params }));
  if (requests.length === 0) return Promise.resolve([]);
  return withFallback<IndicatorResult[]>(
    'compute_indicators',
    { thscode, timeframe, adjust, requests, upColor, downColor, cutoffIndex: cutoffIndex ?? null },
    emptyList,
  );
}

export function computeDrawingAnalytics(
  thscode: string,
  timeframe: string,
  adjust: string,
  requests: DrawingAnalyticsRequest[],
  cutoffIndex?: number | null,
): Promise<DrawingAnalyticsResult[]> {
  if (requests.length === 0) return Promise.resolve([]);
  return withFallback<DrawingAnalyticsResult[]>(
    'compute_drawing_analytics',
    { thscode, timeframe, adjust, requests, cutoffIndex: cutoffIndex ?? null },
    emptyList,
  );
}

export const transformCandles = (
  thscode: string,
  timeframe: string,
  adjust: string,
  style: string,
  cutoffIndex?: number | null,
) =>
  withFallback<import('./types').Candle[]>(
    'transform_candles',
    { thscode, timeframe, adjust, style, cutoffIndex: cutoffIndex ?? null },
    emptyList,
  );

export interface DetachedWindowRequest {
  tabStorageKey: string;
  title: string;
  x?: number | null;
  y?: number | null;
  width?: number | null;
  height?: number | null;
}

export const WEB_DETACHED = 'web-detached';

/**
 * In the shell the core opens a window of its own; outside it a browser window on this page
 * with the handoff key in the query answers "web-detached".
 */
export function openDetachedTabWindow(req: DetachedWindowRequest): Promise<string> {
  const args = {
    tabStorageKey: req.tabStorageKey,
    title: req.title,
    x: req.x ?? null,
    y: req.y ?? null,
    width: req.width ?? null,
    height: req.height ?? null,
  };
  if (isInShell()) return invokeCommand<string>('open_detached_tab_window', args);
  const { origin, pathname } = window.location;
  const url = `${origin}${pathname}?detachedTabKey=${encodeURIComponent(req.tabStorageKey)}`;
  window.open(url, '_blank', 'width=1280,height=820');
  return Promise.resolve(WEB_DETACHED);
}
