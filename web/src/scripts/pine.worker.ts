// The script worker. It answers every "run" job; the script runtime is loaded into it by the
// script workspace. Until then each job answers with an error text, so a run never hangs.

interface RunMessage {
  type: 'run';
  jobId: number;
}

const scope = self as unknown as { onmessage: ((e: MessageEvent) => void) | null; postMessage(m: unknown): void };

scope.onmessage = (event: MessageEvent) => {
  const message = event.data as RunMessage;
  if (message?.type !== 'run') return;
  scope.postMessage({ type: 'run_result', jobId: message.jobId, error: '脚本运行环境尚未就绪' });
};
