import { describe, expect, it } from 'vitest';
import type { ProviderHealthStatus } from '../../bridge/types';
import { healthRowView, providerLabel, versionRowView } from './settingsText';

describe('providerLabel', () => {
  it.each([
    ['tickflow', 'TickFlow 历史'], ['sina_cn_minute', '新浪分钟线'], ['okx', 'OKX 备源'],
    ['tencent:hk', '腾讯行情 (HK)'], ['fuyao:search', '扶摇 (SEARCH)'],
    ['unknown', 'unknown'], ['other:cn', 'other:cn'], ['tencent:', 'tencent:'],
  ])('%s → %s', (id, label) => expect(providerLabel(id)).toBe(label));
});

const row = (over: Partial<ProviderHealthStatus>): ProviderHealthStatus => ({
  provider: 'yahoo', available: true, consecutive_failures: 0, cooldown_remaining_secs: 0,
  last_latency_ms: null, last_error: null, ...over,
});

describe('healthRowView', () => {
  it.each([
    [{}, { dot: '#089981', status: '待命', cooling: false, tooltip: 'Yahoo 全球 运行正常' }],
    [{ last_latency_ms: 0 }, { dot: '#089981', status: '0ms' }],
    [{ last_latency_ms: 182, consecutive_failures: 2, last_error: 'timeout: 5s' }, { dot: '#f59e0b', status: '182ms', tooltip: 'timeout: 5s' }],
    [{ available: false, consecutive_failures: 3, cooldown_remaining_secs: 57, last_latency_ms: 90 }, { dot: '#f23645', status: '熔断 57s', cooling: true }],
  ])('%o', (over, expected) => expect(healthRowView(row(over))).toMatchObject(expected));
});

describe('versionRowView', () => {
  const base = { currentVersion: '1.4.0', version: '2.0.0', progress: null, errorText: null };
  it.each([
    ['checking', {}, '正在检查更新...', 'checking'],
    ['up_to_date', {}, '当前已是最新版本', 'check'],
    ['downloading', {}, '正在下载新版本 v2.0.0 (0%)...', 'downloading'],
    ['downloading', { progress: 42 }, '正在下载新版本 v2.0.0 (42%)...', 'downloading'],
    ['ready', {}, '新版本 v2.0.0 已下载就绪，重启即可生效', 'relaunch'],
    ['error', { errorText: '签名校验失败' }, '签名校验失败', 'check'],
    ['error', { errorText: '' }, '检查更新失败', 'check'],
    ['idle', {}, '点击右侧按钮检查是否有可用更新', 'check'],
  ] as const)('%s %o', (status, over, line, button) => {
    expect(versionRowView({ ...base, status, ...over })).toMatchObject({ badge: 'v1.4.0', line, button });
  });

  it('shows a dash without a current version', () => {
    expect(versionRowView(undefined)).toMatchObject({ badge: 'v—', button: 'check' });
    expect(versionRowView({ ...base, status: 'idle', currentVersion: '' }).badge).toBe('v—');
  });
});
