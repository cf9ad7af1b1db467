// The workspace's settings dialog, "数据源与终端设置": provider health with a reset of the
// cool-downs, the data-service key (test, save and reload), theme, webhook (test, save), colour
// convention, and the version row with the update check. A fresh instance starts with every
// opening; stored settings are read from the store's config, never fetched here.

import { Activity, Check, CircleCheck, CircleX, KeyRound, Loader2, RefreshCw, X } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { getProviderHealth, resetProviderHealth, saveAlertWebhook, testAlertWebhook, testFuyaoConnection } from '../bridge';
import type { ConnectionTestResult, ProviderHealthStatus } from '../bridge/types';
import { useWorkspace, workspaceStore } from '../store';
import { errorText } from '../store/shared';
import { DialogHeader } from './common/DialogParts';
import { ModalLayer } from './common/ModalLayer';
import { BLUE, GREEN, RED, healthRowView, versionRowView } from './settings/settingsText';
import type { UpdateState } from './update/updateCheck';

export interface SettingsModalProps {
  updateState?: UpdateState;
  onCheckUpdate?: () => unknown;
  onRelaunchNow?: () => unknown;
}

const KEY_CONSOLE_URL = 'https://open.fuyao-data.cn/console/api-keys';
const WEBHOOK_EXAMPLE = 'https://oapi.dingtalk.com/robot/send?access_token=...';

const store = () => workspaceStore.getState();

const failure = (err: unknown): ConnectionTestResult => ({ ok: false, message: errorText(err), latency_ms: 0 });

function Spinner({ className = 'h-3.5 w-3.5' }: { className?: string }) {
  return <Loader2 className={`${className} animate-spin`} />;
}

function Section({ children, first = false }: { children: ReactNode; first?: boolean }) {
  return <section className={first ? '' : 'border-t border-[var(--tv-border)] pt-3'}>{children}</section>;
}

function Switch<T extends string>({ value, options, onChange }: {
  value: T;
  options: { value: T; label: string; color: string }[];
  onChange(v: T): void;
}) {
  return (
    <div className="flex shrink-0 overflow-hidden rounded-md border border-[var(--tv-border)]">
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          aria-pressed={value === o.value}
          className={`px-3 py-1 text-xs ${value === o.value ? 'text-white' : 'text-[var(--tv-text-muted)] hover:bg-[var(--tv-hover)]'}`}
          style={value === o.value ? { background: o.color } : undefined}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

function HealthBox({ rows, busy, onRefresh, onReset }: { rows: ProviderHealthStatus[]; busy: boolean; onRefresh(): void; onReset(): void }) {
  const btn = 'flex items-center gap-1 rounded border border-[var(--tv-border)] px-2 py-0.5 text-xs hover:bg-[var(--tv-hover)] disabled:opacity-50';
  return (
    <div className="rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg-secondary)] p-3" data-testid="provider-health">
      <div className="mb-2 flex items-center justify-between">
        <span className="flex items-center gap-1.5 font-medium">
          <Activity className="h-4 w-4" style={{ color: GREEN }} />
          实时数据源健康状态
        </span>
        <span className="flex gap-1.5">
          <button type="button" className={btn} disabled={busy} onClick={onRefresh}>
            <RefreshCw className={`h-3 w-3 ${busy ? 'animate-spin' : ''}`} />
            刷新
          </button>
          <button type="button" className={btn} disabled={busy} onClick={onReset}>
            重置熔断
          </button>
        </span>
      </div>
      {rows.length === 0 ? (
        <div className="text-xs text-[var(--tv-text-muted)]">暂无健康状态记录</div>
      ) : (
        <div className="grid grid-cols-2 gap-x-4 gap-y-1">
          {rows.map((row, i) => {
            const view = healthRowView(row);
            return (
              <div key={`${row.provider}-${i}`} data-provider={row.provider} title={view.tooltip} className="flex min-w-0 items-center gap-1.5 text-xs">
                <span className="h-2 w-2 shrink-0 rounded-full" data-dot={view.dot} style={{ background: view.dot }} />
                <span className="min-w-0 flex-1 truncate">{view.label}</span>
                <span
                  data-status
                  className={`shrink-0 font-mono text-[11px] ${view.cooling ? 'font-medium' : 'text-[var(--tv-text-muted)]'}`}
                  style={view.cooling ? { color: RED } : undefined}
                >
                  {view.status}
                </span>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}

function KeyResultBox({ result }: { result: ConnectionTestResult }) {
  const style = result.ok
    ? { borderColor: `${GREEN}4d`, background: '#e6f7f4', color: '#065f46' }
    : { borderColor: `${RED}4d`, background: '#fef2f2', color: '#991b1b' };
  return (
    <div data-testid="key-result" data-ok={result.ok} className="flex items-start gap-2 rounded-md border px-3 py-2 text-xs" style={style}>
      {result.ok ? <CircleCheck className="mt-px h-4 w-4 shrink-0" /> : <CircleX className="mt-px h-4 w-4 shrink-0" />}
      <div>
        <div className="font-medium">{result.message}</div>
        {result.latency_ms > 0 && <div>响应耗时: {result.latency_ms} ms</div>}
      </div>
    </div>
  );
}

function WebhookResultLine({ result }: { result: ConnectionTestResult }) {
  const color = result.ok ? GREEN : RED;
  return (
    <div data-testid="webhook-result" data-ok={result.ok} className="mt-2 flex items-center gap-1.5 text-xs" style={{ color }}>
      <span className="flex h-4 w-4 shrink-0 items-center justify-center rounded-full" style={{ background: `${color}1a` }}>
        {result.ok ? <Check className="h-3 w-3" /> : <X className="h-3 w-3" />}
      </span>
      <span>
        {result.message}
        {result.latency_ms > 0 && ` (${result.latency_ms}ms)`}
      </span>
    </div>
  );
}

function VersionRow({ updateState, onCheckUpdate, onRelaunchNow }: SettingsModalProps) {
  const view = versionRowView(updateState);
  const plain = 'flex items-center gap-1 rounded border border-[var(--tv-border)] px-2.5 py-1 text-xs hover:bg-[var(--tv-hover)] disabled:opacity-50';
  let button: ReactNode;
  if (view.button === 'relaunch') {
    button = (
      <button type="button" className="rounded px-2.5 py-1 text-xs text-white hover:opacity-90" style={{ background: BLUE }} onClick={() => void onRelaunchNow?.()}>
        立即重启
      </button>
    );
  } else {
    const running = view.button !== 'check';
    button = (
      <button type="button" className={plain} disabled={running || !onCheckUpdate} onClick={() => void onCheckUpdate?.()}>
        {running ? <Spinner className="h-3 w-3" /> : <RefreshCw className="h-3 w-3" />}
        {view.button === 'downloading' ? '下载中' : '检查更新'}
      </button>
    );
  }
  return (
    <div className="flex items-center justify-between gap-3" data-testid="version-row" data-status={updateState?.status ?? 'idle'}>
      <div className="min-w-0">
        <div className="flex items-center gap-2 font-medium">
          软件版本与更新
          <span className="rounded bg-[var(--tv-active-bg)] px-1.5 py-0.5 font-mono text-[11px] text-[var(--tv-active-text)]">{view.badge}</span>
        </div>
        <div data-testid="version-line" className={`mt-0.5 text-xs ${view.color ? '' : 'text-[var(--tv-text-muted)]'}`} style={view.color ? { color: view.color } : undefined}>
          {view.line}
        </div>
      </div>
      {button}
    </div>
  );
}

export default function SettingsModal({ updateState, onCheckUpdate, onRelaunchNow }: SettingsModalProps) {
  const { config, theme, colorScheme } = useWorkspace((s) => ({ config: s.config, theme: s.theme, colorScheme: s.colorScheme }));
  const [keyText, setKeyText] = useState('');
  const [addressText, setAddressText] = useState(() => store().config.alert_webhook_url ?? '');
  const [keyResult, setKeyResult] = useState<ConnectionTestResult | null>(null);
  const [webhookResult, setWebhookResult] = useState<ConnectionTestResult | null>(null);
  const [healthRows, setHealthRows] = useState<ProviderHealthStatus[]>([]);
  const [healthBusy, setHealthBusy] = useState(false);
  const [testingKey, setTestingKey] = useState(false);
  const [savingKey, setSavingKey] = useState(false);
  const [testingWebhook, setTestingWebhook] = useState(false);
  const [savingWebhook, setSavingWebhook] = useState(false);

  const close = () => store().setShowSettingsModal(false);

  const loadHealth = async (load: () => Promise<ProviderHealthStatus[]>) => {
    setHealthBusy(true);
    try {
      const rows = await load();
      if (Array.isArray(rows)) setHealthRows(rows);
    } catch {
      // The previous list stays.
    } finally {
      setHealthBusy(false);
    }
  };

  const opened = useRef(false);
  useEffect(() => {
    if (opened.current) return;
    opened.current = true;
    void loadHealth(getProviderHealth);
  }, []);

  // A test: its flag while it runs, its result slot cleared first; a rejection becomes a failure result.
  const runTest = async (
    setFlag: (on: boolean) => void,
    setResult: (r: ConnectionTestResult | null) => void,
    call: () => Promise<ConnectionTestResult>,
  ) => {
    setFlag(true);
    setResult(null);
    try {
      setResult(await call());
    } catch (err) {
      setResult(failure(err));
    } finally {
      setFlag(false);
    }
  };

  const testKey = () => {
    const key = keyText.trim();
    return runTest(setTestingKey, setKeyResult, () => testFuyaoConnection(key === '' ? null : key));
  };

  const saveKey = async () => {
    setSavingKey(true);
    try {
      await store().saveApiKeyAndReload(keyText.trim());
      close();
    } catch (err) {
      // The key was not stored: say so, and keep the dialog and the typed key.
      setKeyResult(failure(err));
    } finally {
      setSavingKey(false);
    }
  };

  const testWebhook = () => runTest(setTestingWebhook, setWebhookResult, () => testAlertWebhook(addressText.trim()));

  const saveWebhook = async () => {
    setSavingWebhook(true);
    setWebhookResult(null);
    const address = addressText.trim();
    try {
      const view = await saveAlertWebhook(address);
      workspaceStore.setState({ config: view });
      setWebhookResult({ ok: true, message: address !== '' ? 'Webhook 地址已保存' : '已清除 Webhook 配置', latency_ms: 0 });
    } catch (err) {
      setWebhookResult(failure(err));
    } finally {
      setSavingWebhook(false);
    }
  };

  const blueBtn = 'flex items-center gap-1.5 rounded px-3 py-1.5 text-xs text-white hover:opacity-90 disabled:opacity-50';
  const plainBtn = 'flex items-center gap-1.5 rounded border border-[var(--tv-border)] px-3 py-1.5 text-xs hover:bg-[var(--tv-hover)] disabled:opacity-50';

  return (
    <ModalLayer onClose={close} label="数据源与终端设置" width={480} maxHeight="88dvh" testId="settings-modal" panelClassName="overflow-y-auto">
      <DialogHeader icon={<KeyRound className="h-4 w-4" style={{ color: BLUE }} />} title="数据源与终端设置" onClose={close} />

      <div className="flex flex-col gap-4 p-4 text-[13px]">
        <HealthBox
          rows={healthRows}
          busy={healthBusy}
          onRefresh={() => void loadHealth(getProviderHealth)}
          onReset={() => void loadHealth(resetProviderHealth)}
        />

        <Section first>
          <div className="mb-1.5 flex items-center justify-between gap-2">
            <label htmlFor="settings-api-key" className="font-medium">扶摇 API Key (`X-api-key`，可选)</label>
            <span className="truncate text-xs text-[var(--tv-text-muted)]" data-testid="key-state">
              {config.has_api_key ? `已保存: ${config.api_key_preview}` : '未配置（已启用 TickFlow + 腾讯免费实时行情）'}
            </span>
          </div>
          <input
            id="settings-api-key"
            type="password"
            autoComplete="off"
            value={keyText}
            onChange={(e) => setKeyText(e.target.value)}
            placeholder={config.has_api_key ? '输入新的 API Key 以覆盖，留空可测试已保存的 Key' : `粘贴在扶摇控制台 ${KEY_CONSOLE_URL} 获取的 API Key`}
            className="w-full rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2.5 py-1.5 font-mono text-xs outline-none"
          />
          <div className="mt-2 rounded-md border px-3 py-2 text-xs leading-relaxed" style={{ borderColor: `${BLUE}33`, background: `${BLUE}0d` }}>
            <div className="mb-0.5 font-medium" style={{ color: BLUE }}>提示：可自行注册扶摇 API 填写，解锁完整数据</div>
            前往<code className="mx-0.5 rounded bg-[var(--tv-bg-secondary)] px-1 font-mono">{KEY_CONSOLE_URL}</code>
            自行注册并创建 API Key 填入上方，即可获得 <b>A 股盘中实时行情、分钟级 K 线合成、财报与分红数据（E/D 徽标）</b> 等能力。API Key 仅保存在本机 SQLite 中，直连官方接口。
          </div>
        </Section>

        {keyResult && <KeyResultBox result={keyResult} />}

        <Section>
          <div className="flex items-center justify-between gap-3">
            <div className="min-w-0">
              <div className="font-medium">界面主题</div>
              <div className="truncate text-xs text-[var(--tv-text-muted)]">默认使用极简浅色风格，可随时切换深色</div>
            </div>
            <Switch
              value={theme}
              options={[{ value: 'light', label: '浅色', color: BLUE }, { value: 'dark', label: '深色', color: BLUE }]}
              onChange={(t) => void store().setTheme(t).catch(() => {})}
            />
          </div>
        </Section>

        <Section>
          <div className="font-medium">警报 Webhook 外部推送（可选）</div>
          <div className="mb-2 text-xs text-[var(--tv-text-muted)]">自动识别钉钉 / 飞书 / 企业微信机器人或自定义 JSON Webhook，价格警报触发时同步推送</div>
          <div className="flex gap-2">
            <input
              value={addressText}
              onChange={(e) => setAddressText(e.target.value)}
              placeholder={WEBHOOK_EXAMPLE}
              aria-label="Webhook 地址"
              className="min-w-0 flex-1 rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2.5 py-1.5 font-mono text-[11px] outline-none"
            />
            <button type="button" className={plainBtn} disabled={testingWebhook || addressText.trim() === ''} onClick={() => void testWebhook()}>
              {testingWebhook && <Spinner />}
              测试
            </button>
            <button type="button" className={blueBtn} style={{ background: BLUE }} disabled={savingWebhook} onClick={() => void saveWebhook()}>
              {savingWebhook && <Spinner />}
              保存
            </button>
          </div>
          {webhookResult && <WebhookResultLine result={webhookResult} />}
        </Section>

        <Section>
          <div className="flex items-center justify-between gap-3">
            <div className="min-w-0">
              <div className="font-medium">涨跌配色习惯</div>
              <div className="text-xs text-[var(--tv-text-muted)]">A 股习惯红涨绿跌，国际习惯绿涨红跌</div>
            </div>
            <Switch
              value={colorScheme}
              options={[{ value: 'intl', label: '绿涨红跌', color: GREEN }, { value: 'cn', label: '红涨绿跌', color: RED }]}
              onChange={(s) => store().setColorScheme(s)}
            />
          </div>
        </Section>

        <Section>
          <VersionRow updateState={updateState} onCheckUpdate={onCheckUpdate} onRelaunchNow={onRelaunchNow} />
        </Section>
      </div>

      <div className="sticky bottom-0 flex items-center justify-between border-t border-[var(--tv-border)] bg-[var(--tv-bg-secondary)] px-4 py-3">
        <button type="button" className={plainBtn} disabled={testingKey} onClick={() => void testKey()}>
          {testingKey && <Spinner />}
          测试扶摇连通性
        </button>
        <div className="flex gap-2">
          <button type="button" className={plainBtn} onClick={close}>
            取消
          </button>
          <button type="button" className={blueBtn} style={{ background: BLUE }} disabled={savingKey || keyText.trim() === ''} onClick={() => void saveKey()}>
            {savingKey && <Spinner />}
            保存并刷新行情
          </button>
        </div>
      </div>
    </ModalLayer>
  );
}

