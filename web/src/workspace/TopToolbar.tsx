// The top toolbar under the tab strip: the active symbol, timeframes, chart style, indicators,
// scripts, alerts, replay, drawing history, view reset, split layouts, saved layouts, refresh,
// search, theme, settings, full screen and the screenshot. Every control calls a store action.

import { useCallback, useRef, useState, type ReactNode } from 'react';
import {
  AlarmClock, CandlestickChart, Camera, Check, ChevronDown, Columns2, LayoutGrid, LineChart, Maximize, Moon, Plus,
  Redo2, RefreshCw, Rewind, RotateCcw, Rows2, Save, Search, Settings, SlidersHorizontal, Square, Sun, Trash2, Undo2,
} from 'lucide-react';
import { useWorkspace, workspaceStore } from '../store';
import type { ChartStyle, SplitLayout } from '../store/types';
import type { LayoutRecord } from '../bridge/types';
import { TimeframeSelector } from './TimeframeSelector';
import { useDismiss } from './useDismiss';
import { useSavedFlash } from './useSavedFlash';

export const CHART_STYLES: readonly { id: ChartStyle; label: string }[] = [
  { id: 'candles', label: 'K线图' },
  { id: 'hollow', label: '空心K线' },
  { id: 'bars', label: '美国线' },
  { id: 'heikin_ashi', label: '平均K线 (Heikin Ashi)' },
  { id: 'line', label: '收盘线' },
  { id: 'area', label: '面积图' },
  { id: 'baseline', label: '基线图 (Baseline)' },
];

export const SPLIT_LAYOUTS: readonly { id: SplitLayout; label: string }[] = [
  { id: '1', label: '单图' },
  { id: '2h', label: '双图左右' },
  { id: '2v', label: '双图上下' },
  { id: '4', label: '四图同屏' },
];

export function SplitIcon({ layout, className = 'h-4 w-4' }: { layout: string; className?: string }) {
  if (layout === '2h') return <Columns2 className={className} />;
  if (layout === '2v') return <Rows2 className={className} />;
  if (layout === '4') return <LayoutGrid className={className} />;
  return <Square className={className} />;
}

const store = () => workspaceStore.getState();
const Sep = () => <div className="mx-1 h-4 w-px shrink-0 bg-[var(--tv-border)]" />;

function Btn(props: { title: string; onClick(): void; active?: boolean; disabled?: boolean; children: ReactNode; className?: string }) {
  return (
    <button
      type="button"
      title={props.title}
      disabled={props.disabled}
      aria-pressed={props.active}
      className={`flex h-7 shrink-0 items-center gap-1 rounded px-1.5 hover:bg-[var(--tv-hover)] disabled:opacity-40 disabled:hover:bg-transparent ${
        props.active ? 'bg-[var(--tv-active-bg)] text-[var(--tv-active-text)]' : ''
      } ${props.className ?? ''}`}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

function Menu<T extends string>(props: {
  title: string;
  button: ReactNode;
  items: readonly { id: T; label: string }[];
  current: string;
  icon?(id: T): ReactNode;
  onChoose(id: T): void;
  testId: string;
}) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, ref, close);
  return (
    <div ref={ref} className="relative" data-testid={props.testId}>
      <Btn title={props.title} onClick={() => setOpen((o) => !o)}>
        {props.button}
        <ChevronDown className="h-3 w-3" />
      </Btn>
      {open && (
        <div role="menu" className="absolute left-0 top-full z-40 mt-1 w-32 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] py-1 shadow-lg">
          {props.items.map((item) => (
            <button
              key={item.id}
              type="button"
              role="menuitem"
              className={`flex h-8 w-full items-center gap-2 px-2 text-left text-[13px] hover:bg-[var(--tv-hover)] ${
                item.id === props.current ? 'font-bold text-[var(--tv-active-text)]' : ''
              }`}
              onClick={() => {
                props.onChoose(item.id);
                setOpen(false);
              }}
            >
              {props.icon?.(item.id)}
              {item.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

interface LayoutSummary {
  symbolName: string;
  timeframe: string;
  indicators: number;
}

function summarise(layout: LayoutRecord): LayoutSummary {
  const c = (layout.config && typeof layout.config === 'object' ? layout.config : {}) as Record<string, unknown>;
  const sym = c.activeSymbol as { name?: string } | undefined;
  return {
    symbolName: sym?.name ?? '',
    timeframe: typeof c.timeframe === 'string' ? c.timeframe : '',
    indicators: Array.isArray(c.indicators) ? c.indicators.length : 0,
  };
}

function LayoutControls() {
  const { layouts, activeLayoutId, activeLayoutName } = useWorkspace((s) => ({
    layouts: s.layouts,
    activeLayoutId: s.activeLayoutId,
    activeLayoutName: s.activeLayoutName,
  }));
  const [open, setOpen] = useState(false);
  const [name, setName] = useState('');
  const [saved, flash] = useSavedFlash(1_400);
  const ref = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, ref, close);
  const hasActive = activeLayoutId !== null;
  const saveOver = async () => {
    // The flash confirms only a save the core kept.
    const kept = await store().saveCurrentLayout(activeLayoutName, false).then(
      () => true,
      () => false,
    );
    if (kept) flash();
  };

  return (
    <div ref={ref} className="relative flex items-center">
      <Btn
        title={hasActive ? `保存当前布局「${activeLayoutName}」` : '保存当前布局'}
        onClick={() => (hasActive ? void saveOver() : setOpen(true))}
      >
        {saved ? <Check className="h-4 w-4 text-[#089981]" /> : <Save className="h-4 w-4" />}
        <span className="max-w-[84px] truncate text-[12px]">{saved ? '已保存' : activeLayoutName}</span>
      </Btn>
      <Btn title="管理已保存的多个布局" onClick={() => setOpen((o) => !o)} className="px-0.5">
        <ChevronDown className="h-3 w-3" />
      </Btn>
      {open && (
        <div role="dialog" aria-label="保存与切换布局" className="absolute right-0 top-full z-40 mt-1 w-64 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] p-3 shadow-lg">
          <div className="mb-2 font-medium">保存与切换布局</div>
          <form
            className="mb-2 flex gap-1"
            onSubmit={(e) => {
              e.preventDefault();
              const chosen = name.trim() || `布局 ${layouts.length + 1}`;
              setName('');
              void store().saveCurrentLayout(chosen, true).then(flash, () => {});
            }}
          >
            <input
              value={name}
              placeholder="输入新布局名称..."
              className="h-7 min-w-0 flex-1 rounded border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2 text-[12px] outline-none"
              onChange={(e) => setName(e.target.value)}
            />
            <button type="submit" className="h-7 rounded bg-[#2962ff] px-2 text-[12px] text-white">保存</button>
          </form>
          {hasActive && (
            <button
              type="button"
              className="mb-2 w-full rounded border border-[var(--tv-border)] px-2 py-1 text-left text-[12px] hover:bg-[var(--tv-hover)]"
              onClick={() => {
                void saveOver();
                setOpen(false);
              }}
            >
              覆盖更新当前布局（{activeLayoutName}）
            </button>
          )}
          <div className="mb-1 text-[12px] text-[var(--tv-text-muted)]">已保存布局 ({layouts.length})</div>
          <div className="max-h-52 overflow-y-auto">
            {layouts.length === 0 ? (
              <div className="py-2 text-center text-[12px] text-[var(--tv-text-muted)]">暂无已保存布局</div>
            ) : (
              layouts.map((layout) => {
                const sum = summarise(layout);
                return (
                  <div
                    key={layout.id}
                    role="button"
                    tabIndex={0}
                    className={`group flex cursor-pointer items-center rounded px-2 py-1 hover:bg-[var(--tv-hover)] ${
                      layout.id === activeLayoutId ? 'bg-[var(--tv-active-bg)]' : ''
                    }`}
                    onClick={() => {
                      void store().applySavedLayout(layout.id);
                      setOpen(false);
                    }}
                  >
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-[12px]">{layout.name}</div>
                      <div className="truncate text-[11px] text-[var(--tv-text-muted)]">
                        {sum.symbolName} {sum.timeframe} · {sum.indicators} 指标
                      </div>
                    </div>
                    <button
                      type="button"
                      title="删除布局"
                      className="rounded p-1 hover:bg-[var(--tv-hover)]"
                      onClick={(e) => {
                        e.stopPropagation();
                        void store().deleteSavedLayout(layout.id);
                      }}
                    >
                      <Trash2 className="h-3.5 w-3.5" />
                    </button>
                  </div>
                );
              })
            )}
          </div>
        </div>
      )}
    </div>
  );
}

function toggleFullscreen(): void {
  const done = document.fullscreenElement ? document.exitFullscreen?.() : document.documentElement.requestFullscreen?.();
  done?.catch(() => {});
}

export function TopToolbar() {
  const s = useWorkspace((st) => ({
    ticker: st.activeSymbol.ticker,
    timeframe: st.timeframe,
    chartStyle: st.chartStyle,
    hasKey: st.config.has_api_key,
    theme: st.theme,
    loading: st.loading,
    pine: st.showPineDrawer,
    replay: st.replay.active || st.replay.selectingCutPoint,
    split: st.splitLayout,
    canUndo: st.undoStack.length > 0,
    canRedo: st.redoStack.length > 0,
  }));
  const onTimeframe = useCallback((tf: string) => void store().setTimeframe(tf), []);
  const splitLabel = SPLIT_LAYOUTS.find((l) => l.id === s.split)?.label ?? '单图';
  const StyleIcon = s.chartStyle === 'line' || s.chartStyle === 'area' ? LineChart : CandlestickChart;
  const openSearch = () => store().setShowSearchModal(true);
  const openSettings = () => store().setShowSettingsModal(true);

  return (
    <header
      data-testid="top-toolbar"
      className="no-scrollbar flex h-11 shrink-0 items-center justify-between gap-2 overflow-x-auto border-b border-[var(--tv-border)] px-2 text-[13px] md:overflow-visible"
    >
      <div className="flex items-center gap-0.5">
        <button type="button" title="Solvane 终端设置" className="flex h-7 w-7 shrink-0 items-center justify-center rounded" onClick={openSettings}>
          <img src="/logo.svg" alt="Solvane" className="h-7 w-7" />
        </button>
        <button
          type="button"
          title="搜索股票代码或名称 (快捷键 /)"
          className="flex h-8 shrink-0 items-center gap-1.5 rounded px-2 text-[14px] font-semibold hover:bg-[var(--tv-hover)]"
          onClick={openSearch}
        >
          <Search className="h-4 w-4" />
          {s.ticker}
        </button>
        <Btn title="叠加品种对比（自动切换百分比坐标）" onClick={() => store().setShowCompareModal(true)}>
          <Plus className="h-4 w-4" />
        </Btn>
        <Sep />
        <TimeframeSelector timeframe={s.timeframe} onSelect={onTimeframe} />
        <Sep />
        <Menu
          testId="style-menu"
          title="图表样式"
          button={<StyleIcon className="h-4 w-4" />}
          items={CHART_STYLES}
          current={s.chartStyle}
          onChoose={(id) => store().setChartStyle(id)}
        />
        <Btn title="技术指标与 Pine 脚本" onClick={() => store().setShowIndicatorsModal(true)}>
          <SlidersHorizontal className="h-4 w-4" />
          <span className="text-[14px]">指标</span>
        </Btn>
        <Btn title="打开 Pine Script (v5/v6) 指标编辑器" active={s.pine} onClick={() => store().setShowPineDrawer(!s.pine)}>
          <span className="text-[14px]">Pine</span>
        </Btn>
        <Btn title="价格警报（Phase 2 完善触发器）" onClick={() => store().setRightPanel('alerts')}>
          <AlarmClock className="h-4 w-4" />
          <span className="text-[14px]">警报</span>
        </Btn>
        <Btn title="K 线回放（点击后选择历史起点逐根演练）" active={s.replay} onClick={() => store().startReplaySelect()}>
          <Rewind className="h-4 w-4" />
          <span className="text-[14px]">回放</span>
        </Btn>
        <Sep />
        <Btn title="撤销画线 (Cmd+Z)" disabled={!s.canUndo} onClick={() => store().undoDrawing()}>
          <Undo2 className="h-4 w-4" />
        </Btn>
        <Btn title="重做画线 (Cmd+Shift+Z)" disabled={!s.canRedo} onClick={() => store().redoDrawing()}>
          <Redo2 className="h-4 w-4" />
        </Btn>
      </div>
      <div className="flex items-center gap-0.5 text-[12px]">
        <Btn title="重置图表视图 (⌥R)" onClick={() => store().triggerResetView()}>
          <RotateCcw className="h-4 w-4" />
          <span>重置视图</span>
        </Btn>
        <Menu
          testId="split-menu"
          title="多图分屏布局"
          button={
            <>
              <SplitIcon layout={s.split} />
              <span>{splitLabel}</span>
            </>
          }
          items={SPLIT_LAYOUTS}
          current={s.split}
          icon={(id) => <SplitIcon layout={id} />}
          onChoose={(id) => store().setSplitLayout(id)}
        />
        <LayoutControls />
        <Sep />
        <Btn title="强制刷新当前 K 线数据" onClick={() => void store().refreshCandles(true)}>
          <RefreshCw className={`h-4 w-4 ${s.loading ? 'animate-spin text-[#2962ff]' : ''}`} />
        </Btn>
        <Btn title="快速搜索 (/)" onClick={openSearch}>
          <Search className="h-4 w-4" />
        </Btn>
        <Btn
          title={s.theme === 'dark' ? '切换浅色主题' : '切换深色主题'}
          onClick={() => void store().setTheme(s.theme === 'dark' ? 'light' : 'dark')}
        >
          {s.theme === 'dark' ? <Sun className="h-4 w-4" /> : <Moon className="h-4 w-4" />}
        </Btn>
        <Btn title={s.hasKey ? '设置（已配置扶摇 API Key）' : '设置（点击配置扶摇 API Key）'} onClick={openSettings}>
          <span className="relative">
            <Settings className="h-4 w-4" />
            <span
              data-testid="settings-dot"
              className="absolute -right-0.5 -top-0.5 h-1.5 w-1.5 rounded-full"
              style={{ background: s.hasKey ? '#089981' : '#f59e0b' }}
            />
          </span>
        </Btn>
        <Btn title="全屏模式" onClick={toggleFullscreen}>
          <Maximize className="h-4 w-4" />
        </Btn>
        <Btn title="保存当前图表截图 (PNG)" onClick={() => store().triggerScreenshot()}>
          <Camera className="h-4 w-4" />
        </Btn>
      </div>
    </header>
  );
}
