// Loaded on demand by the right sidebar while its batch import is open. The dialog itself is
// built with its own feature; until then it renders nothing.
export default function WatchlistBatchImportModal(_props: { onClose(): void }) {
  return null;
}
