// The local cost position of one watchlist symbol: cost, optional quantity and note.

import { useState } from 'react';
import { useWorkspace, workspaceStore } from '../store';
import type { WatchlistItem } from '../bridge/types';
import { formatPrice } from '../chart/format';

export function PositionDialog({ row, onClose }: { row: WatchlistItem; onClose(): void }) {
  const { position, last } = useWorkspace((s) => ({
    position: s.positions[row.thscode],
    last: s.snapshots[row.thscode]?.last_price,
  }));
  const [cost, setCost] = useState(() => (position ? String(position.cost_price) : last !== undefined ? formatPrice(last, row.thscode) : ''));
  const [quantity, setQuantity] = useState(() => (position && position.quantity > 0 ? String(position.quantity) : ''));
  const [note, setNote] = useState(() => position?.note ?? '');
  const field = 'h-8 w-full rounded border border-[var(--tv-border)] bg-[var(--tv-bg)] px-2 outline-none focus:border-[#2962ff]';

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <form
        role="dialog"
        aria-label="本地持仓成本"
        className="w-80 rounded-lg bg-[var(--tv-bg)] p-4 text-[13px] text-[var(--tv-text)] shadow-xl"
        onSubmit={(e) => {
          e.preventDefault();
          const costValue = Number.parseFloat(cost);
          if (!Number.isFinite(costValue) || costValue <= 0) return;
          const q = Number.parseFloat(quantity);
          void workspaceStore.getState().savePosition({
            symbol: row.thscode,
            cost_price: costValue,
            quantity: Number.isFinite(q) && q > 0 ? q : 0,
            note,
          });
          onClose();
        }}
      >
        <div className="mb-3 font-medium">
          本地持仓成本 · {row.name} ({row.ticker})
        </div>
        <label className="mb-2 block">
          <span className="mb-1 block text-[12px]">持仓成本价 *</span>
          <input autoFocus type="number" step="0.001" required value={cost} className={field} onChange={(e) => setCost(e.target.value)} />
        </label>
        <label className="mb-2 block">
          <span className="mb-1 block text-[12px]">持仓股数（可选，用于计算浮盈金额）</span>
          <input type="number" step="1" min="0" placeholder="例如：1000" value={quantity} className={field} onChange={(e) => setQuantity(e.target.value)} />
        </label>
        <label className="mb-3 block">
          <span className="mb-1 block text-[12px]">备注（可选）</span>
          <input type="text" placeholder="例如：底仓" value={note} className={field} onChange={(e) => setNote(e.target.value)} />
        </label>
        <div className="flex justify-end gap-2">
          {position && (
            <button
              type="button"
              className="mr-auto rounded px-3 py-1 text-[#f23645] hover:bg-[var(--tv-hover)]"
              onClick={() => {
                void workspaceStore.getState().deletePositionRecord(row.thscode);
                onClose();
              }}
            >
              清除持仓
            </button>
          )}
          <button type="button" className="rounded px-3 py-1 hover:bg-[var(--tv-hover)]" onClick={onClose}>
            取消
          </button>
          <button type="submit" className="rounded bg-[#2962ff] px-3 py-1 text-white">
            保存
          </button>
        </div>
      </form>
    </div>
  );
}
