// Expected palette values as the design lists them.

export const STYLES = ['graphite', 'sandstone', 'porcelain', 'midnight'] as const;
export type Style = (typeof STYLES)[number];
export const STYLE_THEME: Record<Style, 'dark' | 'light'> = {
  graphite: 'dark',
  sandstone: 'light',
  porcelain: 'light',
  midnight: 'dark',
};

// Colour and shadow tokens, per style in the order of STYLES.
export const BASE_TOKENS: Record<string, readonly [string, string, string, string]> = {
  '--bg': ['oklch(17% .005 280)', 'oklch(97.5% .008 80)', 'oklch(99.2% .001 100)', 'oklch(19% .024 265)'],
  '--bg-2': ['oklch(20% .006 275)', 'oklch(95.5% .011 78)', 'oklch(96.8% .001 100)', 'oklch(17% .026 260)'],
  '--panel': ['oklch(21.5% .007 275)', 'oklch(98.5% .005 80)', 'oklch(99.8% 0 0)', 'oklch(21.5% .028 265)'],
  '--panel-2': ['oklch(24.5% .008 275)', 'oklch(93.5% .014 76)', 'oklch(95.6% .001 100)', 'oklch(25% .03 265)'],
  '--card': ['oklch(23.5% .007 275)', 'oklch(99.5% .003 80)', 'oklch(100% 0 0)', 'oklch(23% .03 265)'],
  '--card-hover': ['oklch(26.5% .008 275)', 'oklch(96.5% .009 78)', 'oklch(97.6% .001 100)', 'oklch(27% .032 265)'],
  '--border': ['oklch(30% .008 275)', 'oklch(88% .016 76)', 'oklch(91% .002 100)', 'oklch(32% .032 265)'],
  '--border-strong': ['oklch(38% .01 275)', 'oklch(78% .02 72)', 'oklch(84% .003 100)', 'oklch(40% .035 265)'],
  '--fg': ['oklch(96% .004 280)', 'oklch(22% .014 55)', 'oklch(24% .006 260)', 'oklch(91% .02 265)'],
  '--fg-2': ['oklch(81% .005 280)', 'oklch(36% .013 55)', 'oklch(37% .006 260)', 'oklch(78% .028 265)'],
  '--muted': ['oklch(63% .006 280)', 'oklch(53% .011 60)', 'oklch(54% .005 260)', 'oklch(64% .03 265)'],
  '--muted-2': ['oklch(49% .006 280)', 'oklch(67% .01 65)', 'oklch(68% .004 260)', 'oklch(50% .03 265)'],
  '--accent': ['oklch(68% .16 38)', 'oklch(60% .19 38)', 'oklch(58% .18 36)', 'oklch(73% .12 285)'],
  '--accent-soft': ['oklch(68% .16 38 / .15)', 'oklch(60% .19 38 / .1)', 'oklch(58% .18 36 / .1)', 'oklch(73% .12 285 / .16)'],
  '--accent-strong': ['oklch(72% .18 36)', 'oklch(54% .21 36)', 'oklch(52% .2 34)', 'oklch(80% .13 286)'],
  '--success': ['oklch(70% .14 145)', 'oklch(48% .14 155)', 'oklch(48% .13 155)', 'oklch(70% .13 150)'],
  '--success-soft': ['oklch(70% .14 145 / .14)', 'oklch(48% .14 155 / .1)', 'oklch(48% .13 155 / .1)', 'oklch(70% .13 150 / .14)'],
  '--warning': ['oklch(78% .14 85)', 'oklch(58% .14 75)', 'oklch(58% .14 78)', 'oklch(78% .13 86)'],
  '--warning-soft': ['oklch(78% .14 85 / .16)', 'oklch(58% .14 75 / .12)', 'oklch(58% .14 78 / .12)', 'oklch(78% .13 86 / .16)'],
  '--danger': ['oklch(66% .18 25)', 'oklch(54% .2 22)', 'oklch(54% .2 22)', 'oklch(66% .17 25)'],
  '--danger-soft': ['oklch(66% .18 25 / .16)', 'oklch(54% .2 22 / .1)', 'oklch(54% .2 22 / .1)', 'oklch(66% .17 25 / .16)'],
  '--violet': ['oklch(72% .14 295)', 'oklch(62% .16 52)', 'oklch(56% .12 285)', 'oklch(76% .12 285)'],
  '--violet-soft': ['oklch(72% .14 295 / .16)', 'oklch(62% .16 52 / .1)', 'oklch(56% .12 285 / .1)', 'oklch(76% .12 285 / .16)'],
  '--shadow-sm': ['0 1px 0 oklch(0% 0 0 / .35)', '0 1px 0 oklch(30% .05 50 / .05)', '0 1px 0 oklch(20% .01 260 / .04)', '0 1px 0 oklch(0% 0 0 / .38)'],
  '--shadow-md': ['0 8px 24px -8px oklch(0% 0 0 / .5)', '0 8px 24px -10px oklch(30% .05 50 / .13)', '0 8px 24px -12px oklch(20% .01 260 / .1)', '0 8px 24px -8px oklch(0% 0 0 / .52)'],
  '--shadow-lg': ['0 24px 60px -16px oklch(0% 0 0 / .65)', '0 24px 60px -20px oklch(30% .05 50 / .2)', '0 24px 60px -22px oklch(20% .01 260 / .18)', '0 24px 60px -16px oklch(0% 0 0 / .68)'],
};

// Tone tokens: dark, light.
export const TONE_TOKENS: Record<string, readonly [string, string]> = {
  '--tone-ok': ['oklch(72% .16 152)', 'oklch(50% .16 152)'],
  '--tone-ok-soft': ['oklch(72% .16 152 / .12)', 'oklch(72% .16 152 / .12)'],
  '--tone-warn': ['oklch(78% .16 80)', 'oklch(58% .16 75)'],
  '--tone-warn-soft': ['oklch(78% .16 80 / .14)', 'oklch(78% .16 80 / .14)'],
  '--tone-err': ['oklch(68% .2 25)', 'oklch(56% .2 25)'],
  '--tone-err-soft': ['oklch(68% .2 25 / .14)', 'oklch(68% .2 25 / .14)'],
  '--tone-info': ['oklch(70% .13 230)', 'oklch(55% .15 230)'],
  '--tone-info-soft': ['oklch(70% .13 230 / .14)', 'oklch(70% .13 230 / .14)'],
  '--tone-brand': ['oklch(66% .18 38)', 'oklch(50% .18 258)'],
  '--tone-brand-soft': ['oklch(66% .18 38 / .14)', 'oklch(66% .18 38 / .14)'],
  '--tone-ghost': ['oklch(60% .005 250)', 'oklch(45% .005 250)'],
  '--tone-ghost-soft': ['oklch(60% .005 250 / .1)', 'oklch(60% .005 250 / .1)'],
};
