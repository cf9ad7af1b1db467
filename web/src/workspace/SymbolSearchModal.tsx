// Loaded on demand by the application root while the search dialog is open. The dialog itself
// is built with its own feature; until then only an invisible marker with the initial query
// stands in its place.
import { useWorkspace } from '../store';

export default function SymbolSearchModal() {
  const query = useWorkspace((s) => s.searchInitialQuery);
  return <div hidden data-testid="symbol-search-slot" data-query={query} />;
}
