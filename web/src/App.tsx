export default function App() {
  return <div className="h-full w-full bg-[var(--tv-bg)] text-[var(--tv-text)]">行情分析终端</div>;
}
