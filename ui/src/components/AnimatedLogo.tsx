import type { CSSProperties } from "react";
// The product mark: a bird in flight whose wings beat while its glow pulses.
const BIRD =
  "M48 58c-3 0-5-2-5-5 0-2 1-4 3-5l-4-3C34 51 22 54 10 50c9-2 18-7 24-14 4-5 9-7 14-6 " +
  "5-1 10 1 14 6 6 7 15 12 24 14-12 4-24 1-32-5l-4 3c2 1 3 3 3 5 0 3-2 5-5 5zm0 4 6 18-6-5-6 5z";

export function AnimatedLogo({ size = 72, color = "#5EB386" }: { size?: number; color?: string }) {
  return (
    <div className="animated-logo" style={{ width: size, height: size }}>
      <div className="animated-logo-glow" style={{ "--logo-glow": color } as CSSProperties} />
      <svg className="animated-logo-svg" viewBox="0 0 96 96" width={size} height={size} role="img" aria-label="Quorvel mark">
        <path className="animated-logo-wings" d={BIRD} fill={color} />
      </svg>
    </div>
  );
}
