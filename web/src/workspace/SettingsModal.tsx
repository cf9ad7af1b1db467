// Loaded on demand by the application root while the settings dialog is open. The dialog
// itself is built with its own feature; until then only an invisible marker stands in its place.
export default function SettingsModal() {
  return <div hidden data-testid="settings-slot" />;
}
