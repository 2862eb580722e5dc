import type { ReactElement } from 'react';
import { t, tn } from '../../i18n';
import type { MemoryDetail, MemoryEntryInfo } from '../../App/types';

export interface MemoryPageProps {
  memory: readonly MemoryEntryInfo[];
  memoryDetail: MemoryDetail | null;
  onReadMemory: (path: string) => void;
}

/** Long-term memory entries; a click loads one entry's body. */
export function MemoryPage({ memory, memoryDetail, onReadMemory }: MemoryPageProps): ReactElement {
  return (
    <div className="ctx-block">
      <div className="h">
        {t('contextPanel.memoryTitle')}
        <span className="right">{memory.length === 0 ? '—' : tn('contextPanel.itemCount', { count: memory.length })}</span>
      </div>
      {memory.length === 0 ? (
        <div className="ctx-empty">{t('contextPanel.noMemoriesMsg')}</div>
      ) : (
        <>
          <div className="mem">
            {memory.map((m) => (
              <button
                key={m.path}
                type="button"
                className="mem-row"
                data-active={memoryDetail?.path === m.path ? 'true' : undefined}
                onClick={() => onReadMemory(m.path)}
              >
                <span className="scope" data-s={m.scope}>
                  {m.scope === 'project' ? t('contextPanel.scopeProject') : t('contextPanel.scopeGlobal')}
                </span>
                <span className="txt">{m.description || m.name}</span>
              </button>
            ))}
          </div>
          {memoryDetail && <pre className="mem-detail">{memoryDetail.body}</pre>}
        </>
      )}
    </div>
  );
}
