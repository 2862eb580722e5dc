// @vitest-environment node
import { expect, it } from 'vitest';
import { getLang, getSupportedLangs, setLang, t } from '../src/i18n';

it('loads and switches without a browser document or storage', () => {
  expect(getSupportedLangs()).toContain(getLang());
  const next = getLang() === 'de' ? 'en' : 'de';
  expect(() => setLang(next)).not.toThrow();
  expect(getLang()).toBe(next);
  expect(t('settings.mcpConfigured', { count: 2 })).toMatch(/2/);
});
