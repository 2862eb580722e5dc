// Side panels collapse as the window narrows.
export const LEFT_SIDEBAR_COLLAPSE_WIDTH = 760;
export const RIGHT_SIDEBAR_COLLAPSE_WIDTH = 1120;

export const RESPONSIVE_STAGE = { NARROW: 'narrow', COMPACT: 'compact', WIDE: 'wide' } as const;
export type ResponsiveStage = (typeof RESPONSIVE_STAGE)[keyof typeof RESPONSIVE_STAGE];

export function responsiveStage(innerWidth: number): ResponsiveStage {
  if (innerWidth < LEFT_SIDEBAR_COLLAPSE_WIDTH) return 'narrow';
  if (innerWidth < RIGHT_SIDEBAR_COLLAPSE_WIDTH) return 'compact';
  return 'wide';
}

/** What a stage change does to one panel's forced collapse. */
export type PanelForce = 'force' | 'release' | 'keep';

/**
 * The panel operations for a change of stage; null when the stage is unchanged. `previous`
 * is null at the first check. Coming back from narrow to compact keeps a right panel the
 * user reopened.
 */
export function stageChange(
  previous: ResponsiveStage | null,
  next: ResponsiveStage,
): { left: PanelForce; right: PanelForce } | null {
  if (previous === next) return null;
  switch (next) {
    case 'wide':
      return { left: 'release', right: 'release' };
    case 'compact':
      return { left: 'release', right: previous === 'wide' || previous === null ? 'force' : 'keep' };
    case 'narrow':
      return { left: 'force', right: 'force' };
  }
}
