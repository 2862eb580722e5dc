// The memory page: the agent's memory entries and the body of the one read last.
import type { ReactElement } from 'react';
import { t } from '../../i18n';
import type { MemoryDetail, MemoryEntryInfo } from '../../App/types';
import { memoryEntryTitle, memoryKindLabel } from '../settings-logic';
import { Section } from './rows';

export function PageMemory({
  memory,
  memoryDetail,
  onReadMemory,
}: {
  memory: readonly MemoryEntryInfo[];
  memoryDetail: MemoryDetail | null;
  onReadMemory: (path: string) => void;
}): ReactElement {
  return (
    <Section title={t('settings.memorySection')}>
      {memory.length === 0 ? (
        <div className="muted-card">{t('settings.memoryDesc')}</div>
      ) : (
        <div className="memory-browser">
          <div className="memory-list">
            {memory.map((entry) => (
              <button
                key={entry.path}
                type="button"
                className="memory-item"
                data-active={memoryDetail?.path === entry.path ? 'true' : undefined}
                onClick={() => onReadMemory(entry.path)}
              >
                <span className="memory-kind" style={{ display: 'block' }}>{memoryKindLabel(entry.kind)}</span>
                <span className="memory-name" style={{ display: 'block' }}>{memoryEntryTitle(entry)}</span>
                <span className="memory-path" style={{ display: 'block' }}>{entry.path}</span>
              </button>
            ))}
          </div>
          <pre className="memory-detail">{memoryDetail ? memoryDetail.body : t('settings.memoryDesc')}</pre>
        </div>
      )}
    </Section>
  );
}
