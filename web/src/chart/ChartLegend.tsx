// The text block in the chart's top-left corner: instrument and data source, the shown bar's
// values, volume, compare series, indicators, scripts and the response's note. Rows of
// sub-pane indicators and scripts move to the top of their pane once its top is measured.
// Pointer events pass through to the chart except on the buttons.

import type { ReactNode } from 'react';
import { Code, Eye, EyeOff, LoaderCircle, Settings, X } from 'lucide-react';
import type { Candle } from '../bridge/types';
import { schemeColors } from '../store/shared';
import { useWorkspace, workspaceStore } from '../store';
import type { CompareSeries, IndicatorInstance, MountedScript } from '../store/types';
import { formatPrice, formatVolume, pricePrecision, timeframeLabel } from './format';
import {
  dataSourceLabel,
  indicatorParamSummary,
  indicatorTextHelpers,
  isOverlayScript,
  isProfileKind,
  scriptInputSummary,
  shownBar,
} from './legendText';
import type { SubPaneTops } from './paneLayer';

interface LegendProps {
  /** The chart view's candles (replay cut applied). */
  candles: readonly Candle[];
  subPaneTops: SubPaneTops;
}

const store = () => workspaceStore.getState();

function IconButton({ title, onClick, children }: { title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      className="pointer-events-auto flex h-4 w-4 items-center justify-center rounded text-[var(--tv-text-muted)] hover:bg-[var(--tv-hover)] hover:text-[var(--tv-text)]"
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}

const ICON = 'h-3 w-3';

function RowName({ hidden, children }: { hidden: boolean; children: ReactNode }) {
  return <span className={hidden ? 'line-through opacity-50' : ''}>{children}</span>;
}

function IndicatorRow({ indicator }: { indicator: IndicatorInstance }) {
  const source = isProfileKind(indicator.kind) ? null : indicatorTextHelpers().toPineSource(indicator);
  return (
    <div
      className="group flex items-center gap-1.5"
      data-testid="legend-indicator"
      onDoubleClick={() => store().setEditingIndicatorId(indicator.id)}
    >
      <RowName hidden={!indicator.visible}>{indicator.name}</RowName>
      <span className="text-[var(--tv-text-muted)]">{indicatorParamSummary(indicator)}</span>
      <IconButton title={indicator.visible ? '隐藏指标' : '显示指标'} onClick={() => store().toggleIndicator(indicator.id)}>
        {indicator.visible ? <Eye className={ICON} /> : <EyeOff className={ICON} />}
      </IconButton>
      <IconButton title="设置指标参数" onClick={() => store().setEditingIndicatorId(indicator.id)}>
        <Settings className={ICON} />
      </IconButton>
      {source !== null && (
        <IconButton
          title="原始码（在 Pine 编辑器中修改）"
          onClick={() => store().openPineSourceInEditor(null, `${indicator.name} (自定义)`, source)}
        >
          <Code className={ICON} />
        </IconButton>
      )}
      <IconButton title="移除指标" onClick={() => store().removeIndicator(indicator.id)}>
        <X className={ICON} />
      </IconButton>
    </div>
  );
}

function ScriptRow({ script }: { script: MountedScript }) {
  const featured = indicatorTextHelpers().isFeaturedScript(script);
  return (
    <div
      className="group flex items-center gap-1.5"
      data-testid="legend-script"
      onDoubleClick={() => store().setEditingPineOverlayId(script.id)}
    >
      <RowName hidden={!script.visible}>{script.shortTitle || script.name}</RowName>
      <span className="text-[var(--tv-text-muted)]">{scriptInputSummary(script)}</span>
      {script.running && <LoaderCircle className={`${ICON} animate-spin`} />}
      {script.error && (
        <span className="max-w-64 truncate text-[var(--tv-down)]" title={script.error}>
          {script.error}
        </span>
      )}
      <IconButton
        title={script.visible ? '隐藏 Pine 指标' : '显示 Pine 指标'}
        onClick={() => store().togglePineScriptVisible(script.id)}
      >
        {script.visible ? <Eye className={ICON} /> : <EyeOff className={ICON} />}
      </IconButton>
      <IconButton title="调整 Pine 输入参数" onClick={() => store().setEditingPineOverlayId(script.id)}>
        <Settings className={ICON} />
      </IconButton>
      {!featured && (
        <IconButton
          title="原始码（打开 Pine 编辑器修改代码）"
          onClick={() => store().openPineSourceInEditor(script.scriptId, script.name, script.code)}
        >
          <Code className={ICON} />
        </IconButton>
      )}
      <IconButton title="从图表移除 Pine 指标" onClick={() => store().unmountPineScript(script.id)}>
        <X className={ICON} />
      </IconButton>
    </div>
  );
}

function CompareRow({ entry }: { entry: CompareSeries }) {
  return (
    <div className="flex items-center gap-1.5" data-testid="legend-compare">
      <span className="inline-block h-2 w-2 rounded-sm" style={{ background: entry.color }} />
      <RowName hidden={!entry.visible}>{`对比 · ${entry.name} (${entry.ticker})`}</RowName>
      <IconButton
        title={entry.visible ? '隐藏对比曲线' : '显示对比曲线'}
        onClick={() => store().toggleCompareVisible(entry.thscode)}
      >
        {entry.visible ? <Eye className={ICON} /> : <EyeOff className={ICON} />}
      </IconButton>
      <IconButton title="移除对比品种" onClick={() => store().removeCompareSymbol(entry.thscode)}>
        <X className={ICON} />
      </IconButton>
    </div>
  );
}

function SourceBadge({ source, liveMerged }: { source: string; liveMerged: boolean }) {
  const demo = source === 'demo';
  return (
    <button
      type="button"
      title="点击打开数据源路由策略与健康状态监控"
      data-testid="legend-source"
      className="pointer-events-auto flex items-center gap-1 rounded px-1.5 py-px text-[11px]"
      style={{ background: demo ? '#fff4e5' : '#e6f7f4', color: demo ? '#d97706' : '#089981' }}
      onClick={() => store().setShowSettingsModal(true)}
    >
      <span className="inline-block h-1.5 w-1.5 rounded-full" style={{ background: demo ? '#f59e0b' : '#089981' }} />
      {dataSourceLabel(source, liveMerged)}
    </button>
  );
}

export function ChartLegend({ candles, subPaneTops }: LegendProps) {
  const s = useWorkspace((st) => ({
    activeSymbol: st.activeSymbol,
    timeframe: st.timeframe,
    colorScheme: st.colorScheme,
    dataSource: st.dataSource,
    dataSourceLiveMerged: st.dataSourceLiveMerged,
    dataNote: st.dataNote,
    hoveredBar: st.hoveredBar,
    showVolume: st.showVolume,
    indicators: st.indicators,
    mountedScripts: st.mountedScripts,
    compareSeries: st.compareSeries,
  }));
  const { up, down } = schemeColors(s.colorScheme);
  const code = s.activeSymbol.thscode;
  const bar = shownBar(s.hoveredBar, candles);
  const change = bar?.change ?? 0;
  const tone = change >= 0 ? up : down;
  const sign = change >= 0 ? '+' : '';

  const hasTop = (key: string) => Object.prototype.hasOwnProperty.call(subPaneTops, key);
  const inSubPane = (ind: IndicatorInstance) => ind.pane === 'sub' && hasTop(`ind:${ind.id}`);
  const scriptInSubPane = (m: MountedScript) => !isOverlayScript(m) && !m.strategy && hasTop(`pine:${m.id}`);

  return (
    <>
      <div
        className="pointer-events-none absolute left-3 top-2 z-20 flex select-none flex-col gap-0.5 text-[12px] leading-[18px] text-[var(--tv-text)]"
        data-testid="chart-legend"
      >
        <div className="flex items-center gap-2">
          <span className="font-medium" data-testid="legend-instrument">
            {`${s.activeSymbol.name} · ${timeframeLabel(s.timeframe)} · ${s.activeSymbol.exchange}`}
          </span>
          <SourceBadge source={s.dataSource} liveMerged={s.dataSourceLiveMerged} />
        </div>
        {bar && (
          <div className="flex items-center gap-2 tabular-nums" data-testid="legend-bar">
            {(
              [
                ['开=', bar.open],
                ['高=', bar.high],
                ['低=', bar.low],
                ['收=', bar.close],
              ] as const
            ).map(([label, value]) => (
              <span key={label}>
                {label}
                <span style={{ color: tone }}>{formatPrice(value, code)}</span>
              </span>
            ))}
            <span style={{ color: tone }} data-testid="legend-change">
              {`${sign}${change.toFixed(pricePrecision(bar.close, code))} (${sign}${(bar.changePct ?? 0).toFixed(2)}%)`}
            </span>
          </div>
        )}
        <div className="flex items-center gap-1.5" data-testid="legend-volume">
          <span>成交量</span>
          {bar && s.showVolume && <span className="tabular-nums" style={{ color: tone }}>{formatVolume(bar.volume)}</span>}
          <IconButton title={s.showVolume ? '隐藏成交量' : '显示成交量'} onClick={() => store().toggleVolume()}>
            {s.showVolume ? <Eye className={ICON} /> : <EyeOff className={ICON} />}
          </IconButton>
        </div>
        {s.compareSeries.map((entry) => (
          <CompareRow key={entry.thscode} entry={entry} />
        ))}
        {s.indicators
          .filter((ind) => !inSubPane(ind))
          .map((ind) => (
            <IndicatorRow key={ind.id} indicator={ind} />
          ))}
        {s.mountedScripts
          .filter((m) => !scriptInSubPane(m))
          .map((m) => (
            <ScriptRow key={m.id} script={m} />
          ))}
        {s.dataNote && s.dataSource !== 'demo' && (
          <div className="text-[11px] text-[var(--tv-text-muted)]" data-testid="legend-note">
            {s.dataNote}
          </div>
        )}
      </div>
      {s.indicators.filter(inSubPane).map((ind) => (
        <div
          key={ind.id}
          className="pointer-events-none absolute left-3 z-20 text-[12px]"
          style={{ top: subPaneTops[`ind:${ind.id}`] + 4 }}
        >
          <IndicatorRow indicator={ind} />
        </div>
      ))}
      {s.mountedScripts.filter(scriptInSubPane).map((m) => (
        <div
          key={m.id}
          className="pointer-events-none absolute left-3 z-20 text-[12px]"
          style={{ top: subPaneTops[`pine:${m.id}`] + 4 }}
        >
          <ScriptRow script={m} />
        </div>
      ))}
    </>
  );
}
