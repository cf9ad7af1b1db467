// Loaded on demand by the application root while its flag or id is set. The dialog itself is
// built with its own feature; until then it renders nothing.
export default function SymbolSearchModal() {
  return null;
}
