/** A plain two-decimal price text for the frame ("--" for a missing value). */
export function formatPriceText(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? value.toFixed(2) : '--';
}
