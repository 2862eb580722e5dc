// The interface's own icon set, the window-control glyphs, and the Lucide
// icons used elsewhere. Own icons are line drawings on a 24 x 24 box in the
// current text colour.
import type { ReactElement, SVGProps } from 'react';

export {
  Check,
  CircleStop as StopCircle,
  ClipboardCopy,
  Copy,
  Download,
  ExternalLink,
  FilePlus,
  FileText,
  FocusIcon,
  FolderOpen,
  Info,
  Plus,
  Search,
  Settings,
  SquareX,
  Trash as Trash2,
} from 'lucide-react';

type Shape =
  | { kind: 'path'; d: string }
  | { kind: 'circle'; cx: number; cy: number; r: number; filled?: boolean }
  | { kind: 'rect'; x: number; y: number; width: number; height: number; rx?: number };

const p = (d: string): Shape => ({ kind: 'path', d });
const c = (cx: number, cy: number, r: number): Shape => ({ kind: 'circle', cx, cy, r });
const dot = (cx: number, cy: number, r: number): Shape => ({ kind: 'circle', cx, cy, r, filled: true });
const r = (x: number, y: number, width: number, height: number, rx?: number): Shape => ({
  kind: 'rect',
  x,
  y,
  width,
  height,
  rx,
});

const WARN: readonly Shape[] = [p('M12 3 2 21h20Z'), p('M12 10v5M12 18h.01')];

const DRAWINGS = {
  plus: [p('M12 5v14M5 12h14')],
  search: [c(11, 11, 7), p('m20 20-3.5-3.5')],
  send: [p('M4 12 20 4l-6 16-3-7-7-1Z')],
  chev: [p('m6 9 6 6 6-6')],
  chevR: [p('m9 6 6 6-6 6')],
  check: [p('m5 12 5 5L20 7')],
  x: [p('M6 6l12 12M18 6 6 18')],
  pencil: [p('m4 20 4-1L20 7l-3-3L5 16l-1 4Z'), p('m14 6 4 4')],
  terminal: [r(3, 4, 18, 16, 2), p('m7 9 3 3-3 3M13 15h4')],
  brain: [
    p('M9 4a3 3 0 0 0-3 3v0a3 3 0 0 0-2 5 3 3 0 0 0 2 5 3 3 0 0 0 3 3h0a3 3 0 0 0 3-3V4'),
    p('M15 4a3 3 0 0 1 3 3 3 3 0 0 1 2 5 3 3 0 0 1-2 5 3 3 0 0 1-3 3'),
  ],
  list: [p('M4 6h2M4 12h2M4 18h2M9 6h11M9 12h11M9 18h11')],
  diff: [p('M7 4v11a3 3 0 0 0 3 3h2M17 20V9a3 3 0 0 0-3-3h-2'), c(7, 20, 2), c(17, 4, 2)],
  globe: [c(12, 12, 9), p('M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18')],
  link: [p('M10 14a4 4 0 0 1 0-6l3-3a4 4 0 0 1 6 6l-2 2'), p('M14 10a4 4 0 0 1 0 6l-3 3a4 4 0 0 1-6-6l2-2')],
  wrench: [p('M14 7a4 4 0 1 0 4 4l3 3-3 3-3-3a4 4 0 0 1-4-4l-3-3-3 3 3 3a4 4 0 0 0 6 0')],
  bot: [r(4, 7, 16, 12, 3), p('M12 3v4M8 12h.01M16 12h.01M9 16h6')],
  archive: [r(3, 3, 18, 5, 1), p('M5 8v11a1 1 0 0 0 1 1h12a1 1 0 0 0 1-1V8M10 12h4')],
  bookmark: [p('M6 3h12v18l-6-4-6 4Z')],
  warning: WARN,
  warn: WARN,
  zap: [p('M13 3 4 14h7l-1 7 9-11h-7Z')],
  cpu: [
    r(5, 5, 14, 14, 2),
    r(9, 9, 6, 6),
    p('M9 2v3M15 2v3M9 19v3M15 19v3M2 9h3M2 15h3M19 9h3M19 15h3'),
  ],
  coin: [c(12, 12, 9), p('M12 7v10M9 10h4a2 2 0 0 1 0 4H9')],
  file: [p('M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9Z'), p('M14 3v6h6')],
  folder: [p('M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2Z')],
  image: [r(3, 4, 18, 16, 2), c(9, 10, 2), p('m3 18 5-5 4 4 3-3 6 6')],
  paperclip: [p('M21 12 12 21a5 5 0 0 1-7-7L14 5a3 3 0 0 1 4 4l-9 9a1 1 0 0 1-2-2l8-8')],
  sun: [
    c(12, 12, 4),
    p('M12 2v2M12 20v2M2 12h2M20 12h2M5 5l1.5 1.5M17.5 17.5 19 19M5 19l1.5-1.5M17.5 6.5 19 5'),
  ],
  moon: [p('M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8Z')],
  panel_l: [r(3, 4, 18, 16, 2), p('M9 4v16')],
  panel_r: [r(3, 4, 18, 16, 2), p('M15 4v16')],
  cog: [p('M12 3.6 19.2 7.8v8.4L12 20.4 4.8 16.2V7.8Z'), c(12, 12, 3.7)],
  stop: [r(6, 6, 12, 12, 2)],
  more: [dot(6, 12, 1.6), dot(12, 12, 1.6), dot(18, 12, 1.6)],
  pin: [p('M15 3 9 9l-4 1 9 9 1-4 6-6ZM4 20l5-5')],
  rotate: [p('M3 12a9 9 0 1 0 3-6.7L3 8'), p('M3 3v5h5')],
  at: [c(12, 12, 4), p('M16 8v6a3 3 0 0 0 5-2 9 9 0 1 0-4 7')],
  slash: [p('M16 4 8 20')],
  layers: [p('m12 3 9 5-9 5-9-5Z'), p('m3 13 9 5 9-5M3 18l9 5 9-5')],
  download: [p('M12 4v12M6 12l6 6 6-6M4 20h16')],
  upload: [p('M12 20V8M6 12l6-6 6 6M4 4h16')],
  history: [p('M3 12a9 9 0 1 0 3-6.7L3 8M12 7v5l3 2')],
  shield: [p('M12 3 4 6v6c0 5 3.5 8 8 9 4.5-1 8-4 8-9V6Z'), p('m9 12 2 2 4-4')],
  help: [c(12, 12, 9), p('M9.5 9a2.5 2.5 0 0 1 5 0c0 1.5-2.5 2-2.5 4M12 17h.01')],
  refresh: [p('M3 12a9 9 0 0 1 15-6.7L21 8M21 4v4h-4M21 12a9 9 0 0 1-15 6.7L3 16M3 20v-4h4')],
  copy: [r(8, 8, 12, 12, 2), p('M4 16V6a2 2 0 0 1 2-2h10')],
} satisfies Record<string, readonly Shape[]>;

export type IconKey = keyof typeof DRAWINGS;

export const ICON_KEYS = Object.keys(DRAWINGS) as IconKey[];

export type IconProps = Omit<SVGProps<SVGSVGElement>, 'children' | 'ref'> & {
  /** Width and height in px; 14 unless given. */
  size?: number;
};

export type IconComponent = (props: IconProps) => ReactElement;

function drawShape(shape: Shape, key: number): ReactElement {
  switch (shape.kind) {
    case 'path':
      return <path key={key} d={shape.d} />;
    case 'circle':
      return (
        <circle
          key={key}
          cx={shape.cx}
          cy={shape.cy}
          r={shape.r}
          fill={shape.filled ? 'currentColor' : undefined}
        />
      );
    case 'rect':
      return (
        <rect key={key} x={shape.x} y={shape.y} width={shape.width} height={shape.height} rx={shape.rx} />
      );
  }
}

function makeIcon(name: IconKey): IconComponent {
  const shapes = DRAWINGS[name];
  function Icon({ size = 14, ...rest }: IconProps): ReactElement {
    return (
      <svg
        xmlns="http://www.w3.org/2000/svg"
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        strokeWidth={1.8}
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        focusable="false"
        {...rest}
      >
        {shapes.map(drawShape)}
      </svg>
    );
  }
  Icon.displayName = `I.${name}`;
  return Icon;
}

export const I = Object.fromEntries(ICON_KEYS.map((k) => [k, makeIcon(k)])) as Record<
  IconKey,
  IconComponent
>;

// Window-control glyphs of the title bar, on a 10 x 10 box.

type GlyphProps = Omit<SVGProps<SVGSVGElement>, 'children' | 'ref'> & { size?: number };

function Glyph({ size = 10, children, ...rest }: GlyphProps & { children: ReactElement | ReactElement[] }) {
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 10 10"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {children}
    </svg>
  );
}

export function WinMinimize(props: GlyphProps): ReactElement {
  return (
    <Glyph {...props}>
      <rect x={0} y={4.5} width={10} height={1} fill="currentColor" />
    </Glyph>
  );
}

export function WinMaximize(props: GlyphProps): ReactElement {
  return (
    <Glyph {...props}>
      <rect x={0.5} y={0.5} width={9} height={9} fill="none" stroke="currentColor" strokeWidth={1} />
    </Glyph>
  );
}

export function WinRestore(props: GlyphProps): ReactElement {
  return (
    <Glyph {...props}>
      <rect x={2.5} y={0.5} width={7} height={7} fill="none" stroke="currentColor" strokeWidth={1} />
      <rect
        x={0.5}
        y={2.5}
        width={7}
        height={7}
        stroke="currentColor"
        strokeWidth={1}
        style={{ fill: 'var(--bg-2, #eee)' }}
      />
    </Glyph>
  );
}

export function WinClose(props: GlyphProps): ReactElement {
  return (
    <Glyph {...props}>
      <path d="M0 0 10 10M10 0 0 10" fill="none" stroke="currentColor" strokeWidth={1.2} strokeLinecap="round" />
    </Glyph>
  );
}
