// The current web view's file drag-and-drop events. Only drags that carry files are
// reported; a text dragged into a field is the page's own.
import { listen, type UnlistenFn } from './index';

export interface DropPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: DropPosition }
  | { type: 'over'; position: DropPosition }
  | { type: 'drop'; paths: string[]; position: DropPosition }
  | { type: 'leave' };

export interface AppWebview {
  onDragDropEvent(handler: (e: { payload: DragDropEvent }) => void): Promise<UnlistenFn>;
}

const current: AppWebview = {
  onDragDropEvent: (handler) => listen<DragDropEvent>('webview:drag-drop', handler),
};

export function getCurrentWebview(): AppWebview {
  return current;
}
