// Page side of the script worker: one module worker created on first use, numbered jobs, answers
// matched by job id.

import type { ScriptJob } from '../store/shared';
import type { PineRunResult } from '../store/types';

let worker: Worker | null = null;
let nextJobId = 1;
const pending = new Map<number, { resolve: (r: PineRunResult) => void; reject: (e: string) => void }>();

function failAll(message: string): void {
  worker?.terminate();
  worker = null;
  for (const job of pending.values()) job.reject(message);
  pending.clear();
}

function ensureWorker(): Worker {
  if (worker) return worker;
  worker = new Worker(new URL('./pine.worker.ts', import.meta.url), { type: 'module' });
  worker.onmessage = (event: MessageEvent) => {
    const data = event.data as { type?: string; jobId?: number; result?: PineRunResult; error?: string };
    if (data?.type !== 'run_result' || typeof data.jobId !== 'number') return;
    const job = pending.get(data.jobId);
    if (!job) return;
    pending.delete(data.jobId);
    if (typeof data.error === 'string') job.reject(data.error);
    else job.resolve(data.result ?? {});
  };
  worker.onerror = () => failAll('脚本线程异常');
  return worker;
}

export function runPineJob(job: ScriptJob): Promise<PineRunResult> {
  if (job.candles.length === 0) return Promise.reject('当前无可用 K 线数据');
  if (typeof Worker === 'undefined') return Promise.reject('脚本线程不可用');
  const jobId = nextJobId++;
  return new Promise((resolve, reject) => {
    pending.set(jobId, { resolve, reject });
    ensureWorker().postMessage({
      type: 'run',
      jobId,
      code: job.code,
      candles: job.candles,
      symbol: job.symbol,
      timeframe: job.timeframe,
      inputs: job.inputs,
    });
  });
}
