// The two-tone alert chime, through the page's audio facility. Silently skipped where there is
// none or any step fails.

const TONES = [
  { frequency: 880, start: 0, length: 0.14 },
  { frequency: 1174.66, start: 0.15, length: 0.22 },
];
const FLOOR_GAIN = 0.001;
const PEAK_GAIN = 0.16;
const ATTACK_S = 0.02;
const STOP_AFTER_S = 0.02;
const CLOSE_AFTER_MS = 600;

type AudioContextCtor = new () => AudioContext;

export function playAlertChime(): void {
  try {
    const w = window as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
    const Ctor = w.AudioContext ?? w.webkitAudioContext;
    if (!Ctor) return;
    const ctx = new Ctor();
    const t0 = ctx.currentTime;
    for (const tone of TONES) {
      const osc = ctx.createOscillator();
      const gain = ctx.createGain();
      osc.type = 'sine';
      osc.frequency.value = tone.frequency;
      const start = t0 + tone.start;
      const end = start + tone.length;
      gain.gain.setValueAtTime(FLOOR_GAIN, start);
      gain.gain.exponentialRampToValueAtTime(PEAK_GAIN, start + ATTACK_S);
      gain.gain.exponentialRampToValueAtTime(FLOOR_GAIN, end);
      osc.connect(gain);
      gain.connect(ctx.destination);
      osc.start(start);
      osc.stop(end + STOP_AFTER_S);
    }
    setTimeout(() => {
      ctx.close().catch(() => {});
    }, CLOSE_AFTER_MS);
  } catch {
    // No sound is better than a broken page.
  }
}
