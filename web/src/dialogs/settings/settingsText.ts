// Texts and colours of the settings dialog that follow from data: the provider health rows and
// the version row by update state.

import type { ProviderHealthStatus } from '../../bridge/types';
import type { UpdateState } from '../update/updateCheck';

const PROVIDER_LABELS: Record<string, string> = {
  tickflow: 'TickFlow 历史',
  tencent: '腾讯行情',
  yahoo: 'Yahoo 全球',
  fuyao: '扶摇',
  sina_cn_minute: '新浪分钟线',
  binance: 'Binance 加密',
  okx: 'OKX 备源',
  sina_global: '新浪国际',
};

/** The label of a health entry: a known id, a known provider with its scope, or the id itself. */
export function providerLabel(id: string): string {
  const known = PROVIDER_LABELS[id];
  if (known) return known;
  const colon = id.indexOf(':');
  if (colon >= 0) {
    const provider = PROVIDER_LABELS[id.slice(0, colon)];
    const scope = id.slice(colon + 1);
    if (provider && scope !== '') return `${provider} (${scope.toUpperCase()})`;
  }
  return id;
}

export const GREEN = '#089981';
export const AMBER = '#f59e0b';
export const RED = '#f23645';
export const BLUE = '#2962ff';

export interface HealthRowView {
  label: string;
  dot: string;
  status: string;
  /** The cool-down status is drawn red and medium weight. */
  cooling: boolean;
  tooltip: string;
}

export function healthRowView(row: ProviderHealthStatus): HealthRowView {
  const label = providerLabel(row.provider);
  const dot = !row.available ? RED : row.consecutive_failures === 0 ? GREEN : AMBER;
  const status = !row.available
    ? `熔断 ${row.cooldown_remaining_secs}s`
    : row.last_latency_ms === null || row.last_latency_ms === undefined
      ? '待命'
      : `${row.last_latency_ms}ms`;
  return { label, dot, status, cooling: !row.available, tooltip: row.last_error ?? `${label} 运行正常` };
}

export type VersionButton = 'check' | 'checking' | 'downloading' | 'relaunch';

export interface VersionRowView {
  badge: string;
  line: string;
  color: string | null;
  button: VersionButton;
}

type UpdateView = Pick<UpdateState, 'status' | 'version' | 'progress' | 'errorText'> & { currentVersion?: string | null };

export function versionRowView(state: UpdateView | undefined): VersionRowView {
  const badge = `v${state?.currentVersion || '—'}`;
  switch (state?.status) {
    case 'checking':
      return { badge, line: '正在检查更新...', color: BLUE, button: 'checking' };
    case 'up_to_date':
      return { badge, line: '当前已是最新版本', color: GREEN, button: 'check' };
    case 'downloading':
      return { badge, line: `正在下载新版本 v${state.version ?? ''} (${state.progress ?? 0}%)...`, color: BLUE, button: 'downloading' };
    case 'ready':
      return { badge, line: `新版本 v${state.version ?? ''} 已下载就绪，重启即可生效`, color: GREEN, button: 'relaunch' };
    case 'error':
      return { badge, line: state.errorText || '检查更新失败', color: RED, button: 'check' };
    default:
      return { badge, line: '点击右侧按钮检查是否有可用更新', color: null, button: 'check' };
  }
}
