// Height of the composer's text area: two rows until the content needs five,
// then it follows the content up to fifteen rows and scrolls beyond.

export const DEFAULT_COMPOSER_ROWS = 2;
export const AUTOSIZE_COMPOSER_ROWS = 5;
export const MAX_COMPOSER_ROWS = 15;
const FALLBACK_LINE_HEIGHT_PX = 20;
const SCROLL_HEIGHT_ROUNDING_PX = 1;

export interface ComposerTextareaSizing {
  heightPx: number;
  overflowY: 'hidden' | 'auto';
}

export function getComposerTextareaSizing(input: {
  contentRows: number;
  lineHeightPx: number;
  verticalPaddingPx: number;
}): ComposerTextareaSizing {
  const rows = Number.isFinite(input.contentRows) ? input.contentRows : 1;
  const safeRows = Math.max(1, Math.ceil(rows));
  const visibleRows =
    safeRows < AUTOSIZE_COMPOSER_ROWS ? DEFAULT_COMPOSER_ROWS : Math.min(safeRows, MAX_COMPOSER_ROWS);
  return {
    heightPx: visibleRows * input.lineHeightPx + input.verticalPaddingPx,
    overflowY: safeRows > visibleRows ? 'auto' : 'hidden',
  };
}

function px(value: string): number {
  const n = parseFloat(value);
  return Number.isFinite(n) ? n : 0;
}

/** Measures the text area once and writes its height and vertical overflow. */
export function applyComposerTextareaAutosize(textarea: HTMLTextAreaElement | null): void {
  if (!textarea) return;
  const style = getComputedStyle(textarea);
  const parsedLine = parseFloat(style.lineHeight);
  const lineHeightPx = Number.isFinite(parsedLine) && parsedLine > 0 ? parsedLine : FALLBACK_LINE_HEIGHT_PX;
  const verticalPaddingPx = px(style.paddingTop) + px(style.paddingBottom);
  textarea.style.height = 'auto';
  // scrollHeight is a whole number of pixels while line heights such as 1.55 × 14px are
  // not; without the tolerance four lines of 21.7px read as 4.01 rows.
  const contentPx = Math.max(textarea.scrollHeight - verticalPaddingPx, lineHeightPx);
  const contentRows = Math.ceil((contentPx - SCROLL_HEIGHT_ROUNDING_PX) / lineHeightPx);
  const sizing = getComposerTextareaSizing({ contentRows, lineHeightPx, verticalPaddingPx });
  textarea.style.height = `${sizing.heightPx}px`;
  textarea.style.overflowY = sizing.overflowY;
}
