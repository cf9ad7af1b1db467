// Records and results exchanged with the core, in the JSON forms the commands answer.

export type Timeframe =
  | '1m' | '2m' | '3m' | '5m' | '10m' | '15m' | '30m' | '45m' | '60m' | '2h' | '3h' | '4h'
  | '1d' | '1w' | '1M' | '3M' | '6M' | '12M';
export type Adjust = 'forward' | 'backward' | 'none';

export interface SettingsView {
  has_api_key: boolean;
  api_key_preview: string;
  theme: string;
  default_symbol: string;
  color_scheme: string;
  favorite_tools: string[];
  alert_webhook_url: string;
  data_source_policy: string;
}

export interface Candle {
  time: number;
  date_ms: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  turnover: number;
}

export interface CandleResponse {
  thscode: string;
  timeframe: string;
  adjust: string;
  source: string;
  live_merged: boolean;
  note?: string | null;
  candles: Candle[];
}

export interface LoadMoreCandlesResponse {
  candles: Candle[];
  added_count: number;
  has_more: boolean;
}

export interface Snapshot {
  thscode: string;
  ticker: string;
  last_price: number;
  price_change: number;
  price_change_ratio_pct: number;
  open_price: number;
  high_price: number;
  low_price: number;
  prev_price: number;
  volume: number;
  turnover: number;
  timestamp: number;
}

export interface TickerInfo {
  thscode: string;
  ticker: string;
  name: string;
  exchange: string;
  asset_type: string;
  currency: string;
}

export interface WatchlistItem {
  thscode: string;
  ticker: string;
  name: string;
  exchange: string;
  asset_type: string;
}

export interface ChartEvent {
  time: number;
  kind: string;
  title: string;
  detail: string;
}

export interface AlertRecord {
  id: string;
  symbol: string;
  name: string;
  condition: 'price_above' | 'price_below' | 'pct_above' | 'pct_below' | string;
  threshold: number;
  note: string;
  enabled: boolean;
  triggered_at?: number | null;
  created_at: number;
}

export interface AlertTriggerEvent {
  id: string;
  alert_id: string;
  symbol: string;
  name: string;
  message: string;
  timestamp: number;
}

export interface DrawingRecord {
  id: string;
  symbol: string;
  layout_id?: string | null;
  tool_type: string;
  points: unknown;
  style: Record<string, unknown> & { color?: string };
  locked: boolean;
  visible: boolean;
  created_at: number;
  updated_at: number;
}

export interface LayoutRecord {
  id: string;
  name: string;
  config: unknown;
  updated_at: number;
}

export interface PositionRecord {
  symbol: string;
  cost_price: number;
  quantity: number;
  note: string;
  updated_at: number;
}

export interface PineScriptRecord {
  id: string;
  name: string;
  source: string;
  enabled: boolean;
  params: unknown;
  updated_at: number;
}

export interface SymbolNoteRecord {
  symbol: string;
  content: string;
  updated_at: number;
}

export interface ProviderHealthStatus {
  provider: string;
  available: boolean;
  consecutive_failures: number;
  cooldown_remaining_secs: number;
  last_latency_ms: number | null;
  last_error: string | null;
}

export interface ConnectionTestResult {
  ok: boolean;
  message: string;
  latency_ms: number;
}

export interface IndicatorSeriesPoint {
  time: number;
  value: number | null;
  color?: string;
}

export interface IndicatorResult {
  id: string;
  kind: string;
  pane: string;
  series: unknown[];
  [extra: string]: unknown;
}

export interface DrawingAnalyticsRequest {
  id: string;
  kind: string;
  t1: number;
  t2?: number;
  numBins?: number;
}

export interface DrawingAnalyticsResult {
  id: string;
  kind: string;
  frvp?: unknown;
  avwap?: unknown;
}

export interface FundamentalOverview {
  thscode: string;
  reportPeriod: string | null;
  valuation: unknown;
  indicatorGroups: unknown[];
  incomeRows: unknown[];
  balanceRows: unknown[];
  cashflowRows: unknown[];
  note: string | null;
  valuationBasis?: unknown;
}

/** Payload of "live-bar-updated". */
export interface LiveBarPayload {
  thscode: string;
  timeframe: string;
  adjust: string;
  candle: Candle;
  is_new_bar: boolean;
}

/** Payload of "alerts-triggered". */
export interface AlertsTriggeredPayload {
  triggered: AlertTriggerEvent[];
  alerts: AlertRecord[];
}

/** Payload of "snapshots-updated". */
export interface SnapshotsPayload {
  snapshots: Snapshot[];
}
