// The workspace store's state: one flat object, the union of seven slices with distinct keys.

import type {
  AlertRecord,
  AlertTriggerEvent,
  Candle,
  CandleResponse,
  ChartEvent,
  DrawingAnalyticsResult,
  DrawingRecord,
  IndicatorResult,
  LayoutRecord,
  LiveBarPayload,
  PineScriptRecord,
  PositionRecord,
  SettingsView,
  Snapshot,
  WatchlistItem,
} from '../bridge/types';
import type { LogicalRange } from '../bridge/visibleRange';

export interface ChartSymbol {
  thscode: string;
  ticker: string;
  name: string;
  exchange: string;
  asset_type: string;
  currency: string;
}

export type ChartStyle = 'candles' | 'hollow' | 'bars' | 'heikin_ashi' | 'line' | 'area' | 'baseline';
export type PriceScaleMode = 'normal' | 'percent' | 'indexed100' | 'log';
export type SplitLayout = '1' | '2h' | '2v' | '4';
export type RightPanel = 'watchlist' | 'alerts' | 'objects' | 'data' | 'notes' | string;

export interface IndicatorInstance {
  id: string;
  kind: string;
  name: string;
  pane: string;
  visible: boolean;
  params: Record<string, unknown>;
}

export interface PaneState {
  symbol: ChartSymbol;
  timeframe: string;
  indicators: IndicatorInstance[];
}

export interface ReplayState {
  selectingCutPoint: boolean;
  active: boolean;
  playing: boolean;
  speed: number;
  cutoffIndex: number | null;
}

export interface CompareSeries {
  thscode: string;
  ticker: string;
  name: string;
  color: string;
  visible: boolean;
  candles: Candle[];
}

/** What a script run produces; its exact fields belong to the script worker. */
export interface PineRunResult {
  strategy?: unknown;
  [field: string]: unknown;
}

export interface MountedScript {
  id: string;
  scriptId: string | null;
  name: string;
  shortTitle: string;
  code: string;
  inputs: Record<string, unknown>;
  visible: boolean;
  running: boolean;
  result: PineRunResult | null;
  error: string | null;
  strategy?: unknown;
}

export interface PineScriptRef {
  scriptId: string | null;
  name: string;
  code: string;
  inputs: Record<string, unknown>;
  visible: boolean;
}

export interface CompareRef {
  symbol: ChartSymbol;
  color: string;
  visible: boolean;
}

export interface WorkspaceTab {
  id: string;
  customTitle: string | null;
  pinned: boolean;
  createdAt: number;
  activeSymbol: ChartSymbol;
  timeframe: string;
  adjust: string;
  chartStyle: ChartStyle;
  priceScaleMode: PriceScaleMode;
  autoScale: boolean;
  invertScale: boolean;
  lockPriceToBarRatio: boolean;
  scalePriceOnly: boolean;
  priceScalePosition: 'left' | 'right';
  showLastValueLabel: boolean;
  showPriceLine: boolean;
  showGridLines: boolean;
  splitLayout: SplitLayout;
  activePaneIndex: number;
  paneStates: Record<number, PaneState>;
  activeLayoutId: string | null;
  activeLayoutName: string;
  showVolume: boolean;
  showEvents: boolean;
  indicators: IndicatorInstance[];
  mountedPineRefs: PineScriptRef[];
  compareRefs: CompareRef[];
  visibleLogicalRange: LogicalRange | null;
}

export interface HoveredBar {
  time: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume: number;
  change?: number;
  changePct?: number;
}

export interface ChartSlice {
  config: SettingsView;
  activeSymbol: ChartSymbol;
  timeframe: string;
  adjust: string;
  chartStyle: ChartStyle;
  priceScaleMode: PriceScaleMode;
  autoScale: boolean;
  invertScale: boolean;
  lockPriceToBarRatio: boolean;
  scalePriceOnly: boolean;
  priceScalePosition: 'left' | 'right';
  showLastValueLabel: boolean;
  showPriceLine: boolean;
  showGridLines: boolean;
  theme: 'light' | 'dark';
  colorScheme: 'intl' | 'cn';
  splitLayout: SplitLayout;
  activePaneIndex: number;
  paneStates: Record<number, PaneState>;
  layouts: LayoutRecord[];
  activeLayoutId: string | null;
  activeLayoutName: string;
  replay: ReplayState;
  compareSeries: CompareSeries[];
  showCompareModal: boolean;
  watchlist: WatchlistItem[];
  rightPanel: RightPanel | null;
  showPineDrawer: boolean;
  showStrategyTester: boolean;
  showSearchModal: boolean;
  searchInitialQuery: string;
  showSettingsModal: boolean;
  showIndicatorsModal: boolean;

  initApp(): Promise<void>;
  setSymbol(symbol: ChartSymbol): Promise<void>;
  setTimeframe(timeframe: string): Promise<void>;
  setAdjust(adjust: string): Promise<void>;
  setChartStyle(style: ChartStyle): void;
  setPriceScaleMode(mode: PriceScaleMode): void;
  toggleAutoScale(): void;
  toggleInvertScale(): void;
  toggleLockPriceToBarRatio(): void;
  toggleScalePriceOnly(): void;
  togglePriceScalePosition(): void;
  toggleLastValueLabel(): void;
  togglePriceLine(): void;
  toggleGridLines(): void;
  setTheme(theme: 'light' | 'dark'): Promise<void>;
  setColorScheme(scheme: 'intl' | 'cn'): void;
  setSplitLayout(layout: SplitLayout): void;
  selectPane(index: number, fallbackSymbol?: ChartSymbol | null): Promise<void>;
  loadLayouts(): Promise<void>;
  /** Rejects with the core's error when the layout was not stored (it is made active all the same). */
  saveCurrentLayout(name?: string, asNew?: boolean): Promise<LayoutRecord>;
  applySavedLayout(id: string): Promise<void>;
  deleteSavedLayout(id: string): Promise<void>;
  startReplaySelect(): void;
  enterReplayAtIndex(index: number): void;
  toggleReplayPlay(): void;
  stepReplay(): void;
  setReplaySpeed(speed: number): void;
  setReplayCutoffIndex(index: number): void;
  exitReplay(): void;
  setShowCompareModal(open: boolean): void;
  addCompareSymbol(symbol: ChartSymbol): Promise<void>;
  removeCompareSymbol(thscode: string): void;
  toggleCompareVisible(thscode: string): void;
  addToWatchlist(symbol: ChartSymbol | WatchlistItem): Promise<void>;
  addManyToWatchlist(symbols: (ChartSymbol | WatchlistItem)[]): Promise<number>;
  removeFromWatchlist(thscode: string): Promise<void>;
  saveApiKeyAndReload(key: string): Promise<void>;
  saveDataSourcePolicyAndReload(policy: string): Promise<void>;
  setRightPanel(panel: RightPanel | null): void;
  openRightPanel(panel: RightPanel): void;
  setShowPineDrawer(open: boolean): void;
  setShowStrategyTester(open: boolean): void;
  setShowSearchModal(open: boolean, initialQuery?: string): void;
  setShowSettingsModal(open: boolean): void;
  setShowIndicatorsModal(open: boolean): void;
}

export interface RangeRequest {
  preset: string;
  nonce: number;
}

export interface MarketDataSlice {
  candles: Candle[];
  candlesContextKey: string;
  transformedCandles: Candle[] | null;
  events: ChartEvent[];
  dataSource: string;
  dataSourceLiveMerged: boolean;
  dataNote: string | null;
  loading: boolean;
  loadingMoreHistory: boolean;
  hasMoreHistory: boolean;
  error: string | null;
  hoveredBar: HoveredBar | null;
  rangeRequest: RangeRequest | null;
  screenshotNonce: number;
  resetViewNonce: number;
  snapshots: Record<string, Snapshot>;

  refreshCandles(force?: boolean): Promise<void>;
  loadMoreHistory(): Promise<void>;
  refreshSnapshots(): Promise<void>;
  applySnapshotsEvent(list: Snapshot[]): void;
  applyLiveBarEvent(payload: LiveBarPayload): void;
  applyCandlesUpdatedEvent(payload: CandleResponse): void;
  recomputeTransformedCandles(): Promise<void>;
  setHoveredBar(bar: HoveredBar | null): void;
  requestRange(preset: string): void;
  triggerScreenshot(): void;
  triggerResetView(): void;
}

export interface IndicatorSlice {
  indicators: IndicatorInstance[];
  computedIndicators: Record<string, IndicatorResult>;
  showVolume: boolean;
  showEvents: boolean;
  editingIndicatorId: string | null;

  recomputeIndicators(): Promise<void>;
  /** Shows or hides the volume histogram of the main pane. */
  toggleVolume(): void;
  toggleIndicator(id: string): void;
  removeIndicator(id: string): void;
  setEditingIndicatorId(id: string | null): void;
}

export interface RerunOptions {
  silent?: boolean;
  throttleMs?: number;
}

export interface ScriptSlice {
  pineScripts: PineScriptRecord[];
  mountedScripts: MountedScript[];
  editingPineOverlayId: string | null;
  /** Source handed to the script drawer's editor; each open replaces it. */
  pendingPineSource: { scriptId: string | null; name: string; code: string; nonce: number } | null;

  rerunMountedScripts(options?: RerunOptions): Promise<void>;
  mountPineScript(name: string, code: string, scriptId: string | null, inputs?: Record<string, unknown>): Promise<string>;
  togglePineScriptVisible(id: string): void;
  unmountPineScript(id: string): void;
  setEditingPineOverlayId(id: string | null): void;
  loadPineScripts(): Promise<void>;
  openPineSourceInEditor(scriptId: string | null, name: string, code: string): void;
}

export interface DrawingChange {
  points?: unknown;
  style?: Record<string, unknown>;
  locked?: boolean;
  visible?: boolean;
}

export interface DrawingSlice {
  drawings: DrawingRecord[];
  drawingAnalytics: Record<string, DrawingAnalyticsResult>;
  selectedDrawingId: string | null;
  editingTextId: string | null;
  textModalId: string | null;
  fibModalId: string | null;
  undoStack: DrawingRecord[][];
  redoStack: DrawingRecord[][];
  activeTool: string;
  magnetMode: boolean;
  stayInDrawingMode: boolean;
  favoriteTools: string[];

  loadDrawings(): Promise<void>;
  recomputeDrawingAnalytics(): Promise<void>;
  setActiveTool(tool: string): void;
  setSelectedDrawingId(id: string | null): void;
  updateDrawing(id: string, change: DrawingChange): void;
  deleteDrawing(id: string): void;
  undoDrawing(): void;
  redoDrawing(): void;
}

export interface NewAlert {
  symbol: string;
  name: string;
  condition: AlertRecord['condition'];
  threshold: number;
  note?: string;
}

export interface NewPosition {
  symbol: string;
  cost_price: number;
  quantity: number;
  note?: string;
}

export interface AlertsSlice {
  alerts: AlertRecord[];
  alertToasts: AlertTriggerEvent[];
  showAlertLines: boolean;
  showPositionLine: boolean;
  positions: Record<string, PositionRecord>;
  symbolNote: string;
  symbolNoteUpdatedAt: number | null;
  /** The thscode the held note belongs to (null before the first load). */
  symbolNoteSymbol: string | null;
  /** The last note load failed: saving is blocked until a load succeeds. */
  symbolNoteLoadFailed: boolean;

  loadAlerts(): Promise<void>;
  /** Resolves true once the core has stored the alert. */
  createAlert(alert: NewAlert): Promise<boolean>;
  toggleAlertEnabled(id: string): Promise<void>;
  deleteAlertRecord(id: string): Promise<void>;
  dismissAlertToast(id: string): void;
  toggleShowAlertLines(): void;
  toggleShowPositionLine(): void;
  loadPositions(): Promise<void>;
  /** Resolves true once the core has stored the position. */
  savePosition(position: NewPosition): Promise<boolean>;
  deletePositionRecord(symbol: string): Promise<void>;
  applyAlertsTriggeredEvent(event: { triggered: AlertTriggerEvent[]; alerts: AlertRecord[] }): void;
  loadSymbolNote(): Promise<void>;
  /**
   * Saves the held note's content for the symbol it belongs to (`symbol`, else the note's own
   * symbol, else the active one). Resolves true once the core has stored it; false when saving is
   * blocked by a failed load or the core failed.
   */
  saveCurrentSymbolNote(content: string, symbol?: string): Promise<boolean>;
}

export interface HydrateResult {
  restored: boolean;
  pineRefs: PineScriptRef[];
  compareRefs: CompareRef[];
}

export interface CreateTabOptions {
  duplicateCurrent?: boolean;
  symbol?: ChartSymbol;
  timeframe?: string;
  activate?: boolean;
}

export interface TabsSlice {
  tabs: WorkspaceTab[];
  activeTabId: string;
  closedTabs: WorkspaceTab[];

  hydrateTabsFromStorage(symbol: ChartSymbol): HydrateResult;
  restoreTabRefs(pineRefs: PineScriptRef[], compareRefs: CompareRef[], generation?: number): Promise<void>;
  syncActiveTabSnapshot(options?: { includeViewport?: boolean; persist?: boolean }): void;
  persistTabsNow(): void;
  createTab(options?: CreateTabOptions): Promise<string>;
  duplicateTab(id: string): Promise<string | null>;
  switchTab(id: string): Promise<void>;
  switchTabByOffset(delta: number): Promise<void>;
  switchTabByIndex(index: number): Promise<void>;
  closeTab(id: string): Promise<void>;
  closeOtherTabs(id: string): Promise<void>;
  closeTabsToRight(id: string): Promise<void>;
  reopenClosedTab(): Promise<void>;
  renameTab(id: string, title: string): void;
  togglePinTab(id: string): void;
  reorderTabs(fromId: string, toId: string): void;
  detachTabToNewWindow(id: string, position?: { x: number; y: number } | null): Promise<boolean>;
}

export type WorkspaceState = ChartSlice &
  MarketDataSlice &
  IndicatorSlice &
  ScriptSlice &
  DrawingSlice &
  AlertsSlice &
  TabsSlice;

export type SetState = (
  partial: Partial<WorkspaceState> | ((state: WorkspaceState) => Partial<WorkspaceState> | WorkspaceState),
) => void;
export type GetState = () => WorkspaceState;
