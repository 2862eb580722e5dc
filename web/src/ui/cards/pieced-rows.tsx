import { memo, useEffect, useMemo, useRef, useState, type ReactElement } from 'react';

/** Rows of the first piece: more than a card's scroll box shows, so the others start out of view. */
const FIRST_ROWS = 50;
/** Rows of every later piece. */
const PIECE_ROWS = 250;
const QUICK_FRAME_MS = 24;
const SLOW_FRAME_MS = 40;
const MAX_STEP = 64;

/** Draws one row; called as a function, so a row costs its elements only. */
export type DrawRow<T> = (row: T, key: number) => ReactElement;

interface PieceProps<T> {
  rows: readonly T[];
  row: DrawRow<T>;
  /** The height reserved for an unseen piece, per row; undefined for the first piece. */
  rowPx: number | undefined;
}

// Pieces after the first are not laid out while they are out of view.
const Piece = memo(function Piece({ rows, row, rowPx }: PieceProps<unknown>): ReactElement {
  const style =
    rowPx === undefined ? undefined : ({ contentVisibility: 'auto', containIntrinsicSize: `auto ${rows.length * rowPx}px` } as const);
  return (
    <div className="rows-piece" style={style}>
      {rows.map(row)}
    </div>
  );
});

/** Splits rows into pieces, in order: `first` rows, then `size` rows each. */
function toPieces<T>(rows: readonly T[], first = FIRST_ROWS, size = PIECE_ROWS): (readonly T[])[] {
  const pieces: (readonly T[])[] = [rows.slice(0, first)];
  for (let at = first; at < rows.length; at += size) pieces.push(rows.slice(at, at + size));
  return pieces;
}

interface PiecedRowsProps<T> {
  rows: readonly T[];
  row: DrawRow<T>;
  /** A row's height when it takes one line. */
  rowPx: number;
}

/**
 * Every row, drawn in pieces: the first at once, the others over the next frames at the
 * pace the frames allow, so that a result of 100,000 lines never holds the page.
 */
export function PiecedRows<T>({ rows, row, rowPx }: PiecedRowsProps<T>): ReactElement {
  const pieces = useMemo(() => toPieces(rows), [rows]);
  const [shown, setShown] = useState(1);
  // Pieces the next frame adds: one more after a quick frame, half after a slow one.
  const paced = useRef({ step: 1, at: 0 });
  useEffect(() => {
    if (shown >= pieces.length) return;
    const id = requestAnimationFrame((now) => {
      const p = paced.current;
      const frame = p.at === 0 ? 0 : now - p.at;
      p.at = now;
      if (frame > SLOW_FRAME_MS) p.step = Math.max(1, p.step >> 1);
      else if (frame < QUICK_FRAME_MS) p.step = Math.min(MAX_STEP, p.step + 1);
      setShown((n) => n + p.step);
    });
    return () => cancelAnimationFrame(id);
  }, [shown, pieces.length]);
  const anyRow = row as DrawRow<unknown>;
  return (
    <>
      {pieces.slice(0, shown).map((piece, i) => (
        <Piece key={i} rows={piece} row={anyRow} rowPx={i === 0 ? undefined : rowPx} />
      ))}
    </>
  );
}
