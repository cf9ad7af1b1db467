// The watchlist batch import: codes found in pasted free text are shown as chips while the user
// types, looked up for their names, and appended to the watchlist in one step. Mounted by the
// right sidebar while the import is open; each mount is a fresh opening.

import { Check, ListPlus, Loader2, X } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { searchTickers } from '../bridge';
import { errorText } from '../store/shared';
import { useWorkspace, workspaceStore } from '../store';
import { extractBatchCodes, resolveBatchCodes } from './batch/batchCodes';
import { DialogHeader } from './common/DialogParts';
import { ModalLayer } from './common/ModalLayer';
import { FOCUS_DELAY_MS } from './search/tickerSearch';

const PLACEHOLDER = ['可直接粘贴任意文字，例如：', '601058.SH', '赛轮轮胎', '601899.SH', '紫金矿业', '600276.SH 恒瑞医药', '300750'].join('\n');

function importFailureText(err: unknown): string {
  const message = err === undefined || err === null ? '' : errorText(err);
  return message ? `导入失败：${message}` : '批量导入失败，请重试';
}

export default function WatchlistBatchImportModal({ onClose }: { onClose(): void }) {
  const watchlist = useWorkspace((s) => s.watchlist);
  const [text, setText] = useState('');
  const [removed, setRemoved] = useState<ReadonlySet<string>>(() => new Set());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const busyRef = useRef(false);
  const textRef = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => textRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const extraction = useMemo(() => extractBatchCodes(text), [text]);
  const held = useMemo(() => new Set(watchlist.map((row) => row.thscode.toUpperCase())), [watchlist]);
  const recognised = extraction.codes.filter((c) => !removed.has(c.thscode));
  const toAdd = recognised.filter((c) => !held.has(c.thscode.toUpperCase()));
  const alreadyHeld = recognised.length - toAdd.length;

  const changeText = (next: string) => {
    setText(next);
    setRemoved(new Set());
    setError(null);
  };

  const runImport = async () => {
    if (busyRef.current || toAdd.length === 0) return;
    busyRef.current = true;
    setBusy(true);
    setError(null);
    try {
      const entries = await resolveBatchCodes(toAdd, searchTickers);
      const added = await workspaceStore.getState().addManyToWatchlist(entries);
      if (added > 0) onClose();
      else setError('所选股票均已在自选股中');
    } catch (err) {
      setError(importFailureText(err));
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      onClose();
    } else if (e.key === 'Enter' && (e.metaKey || e.ctrlKey)) {
      e.preventDefault();
      void runImport();
    }
  };

  return (
    <ModalLayer onClose={onClose} label="批量添加自选股" width={560} maxHeight="85dvh" top="9vh" testId="watchlist-batch-import" panelClassName="overflow-hidden">
      <DialogHeader icon={<ListPlus className="h-4 w-4 text-[#2962ff]" />} title="批量添加自选股" onClose={onClose} />
      <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-4 py-3 text-[13px]">
        <div className="flex items-center justify-between gap-2">
          <span className="text-[var(--tv-text-muted)]">粘贴任意包含 6 位股票代码的文本，系统将自动过滤文字并去重</span>
          {text !== '' && (
            <button
              type="button"
              className="shrink-0 rounded px-2 py-0.5 text-xs text-[#2962ff] hover:bg-[var(--tv-active-bg)]"
              onClick={() => {
                changeText('');
                textRef.current?.focus();
              }}
            >
              清空
            </button>
          )}
        </div>
        <textarea
          ref={textRef}
          rows={6}
          value={text}
          onChange={(e) => changeText(e.target.value)}
          onKeyDown={onKeyDown}
          placeholder={PLACEHOLDER}
          aria-label="批量代码文本"
          className="w-full resize-none rounded-md border border-[var(--tv-border)] bg-[var(--tv-bg-secondary)] p-2 font-mono text-xs outline-none"
        />
        <div>
          <div className="mb-1.5 flex items-center gap-3 text-xs">
            <span className="font-medium">已识别代码（{recognised.length}）</span>
            {extraction.duplicateCount > 0 && <span className="text-[var(--tv-text-muted)]">已自动去重 {extraction.duplicateCount} 项</span>}
            {alreadyHeld > 0 && <span className="text-[var(--tv-text-muted)]">已有 {alreadyHeld} 项在自选</span>}
          </div>
          {recognised.length === 0 ? (
            <div className="rounded-md border border-dashed border-[var(--tv-border)] px-3 py-4 text-center text-xs text-[var(--tv-text-muted)]">
              {text.trim() !== '' ? '未识别到有效的 6 位 A 股代码' : '在上方粘贴文字后，将在此实时显示提取出的股票代码'}
            </div>
          ) : (
            <div className="flex flex-wrap gap-1.5" data-testid="batch-chips">
              {recognised.map((c) =>
                held.has(c.thscode.toUpperCase()) ? (
                  <span key={c.thscode} data-thscode={c.thscode} title="已在自选股中，导入时将自动跳过" className="flex items-center gap-1 rounded border border-[var(--tv-border)] px-2 py-0.5 font-mono text-xs text-[var(--tv-text-muted)]">
                    <Check className="h-3 w-3 text-[#089981]" />
                    {c.thscode}
                  </span>
                ) : (
                  <span key={c.thscode} data-thscode={c.thscode} title="待添加到自选股" className="flex items-center gap-1 rounded border border-[#2962ff]/30 bg-[#2962ff]/10 py-0.5 pl-2 pr-1 font-mono text-xs text-[#2962ff]">
                    {c.thscode}
                    <button
                      type="button"
                      title="移除此代码"
                      className="rounded p-0.5 hover:bg-[#2962ff]/20"
                      onClick={() => setRemoved((prev) => new Set(prev).add(c.thscode))}
                    >
                      <X className="h-3 w-3" />
                    </button>
                  </span>
                ),
              )}
            </div>
          )}
        </div>
        {error && <div className="text-xs text-[#f23645]" role="alert">{error}</div>}
      </div>
      <div className="flex items-center justify-between border-t border-[var(--tv-border)] bg-[var(--tv-bg-secondary)] px-4 py-2.5 text-xs">
        <span className="text-[var(--tv-text-muted)]">支持 ⌘/Ctrl + Enter 快捷导入</span>
        <div className="flex items-center gap-2">
          <button type="button" disabled={busy} className="rounded px-3 py-1.5 hover:bg-[var(--tv-hover)] disabled:opacity-50" onClick={onClose}>
            取消
          </button>
          <button
            type="button"
            disabled={busy || toAdd.length === 0}
            className="flex items-center gap-1.5 rounded bg-[#2962ff] px-3 py-1.5 text-white hover:opacity-90 disabled:opacity-50"
            onClick={() => void runImport()}
          >
            {busy ? (
              <>
                <Loader2 className="h-3.5 w-3.5 animate-spin" />
                正在解析并导入...
              </>
            ) : (
              `批量添加 (${toAdd.length})`
            )}
          </button>
        </div>
      </div>
    </ModalLayer>
  );
}
