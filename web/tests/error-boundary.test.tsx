import { render, screen } from '@testing-library/react';
import { expect, it, vi } from 'vitest';
import { PanelErrorBoundary } from '../src/ui/error-boundary';

function Broken(): never {
  throw new Error('bad page');
}

it('a failing page shows its fallback with the label and logs the render error', () => {
  const err = vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <PanelErrorBoundary label="Skills">
      <Broken />
    </PanelErrorBoundary>,
  );
  expect(screen.getByText('Skills panel render error: bad page')).toBeTruthy();
  expect(err.mock.calls.some((c) => c[0] === '[panel:Skills] render error')).toBe(true);
  err.mockRestore();
});

it('draws its content while nothing fails', () => {
  render(
    <PanelErrorBoundary label="Memory">
      <p>fine</p>
    </PanelErrorBoundary>,
  );
  expect(screen.getByText('fine')).toBeTruthy();
});
