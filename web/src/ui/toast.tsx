// A tab's transient one-line message, with a YOLO variant.
import { useCallback, useEffect, useRef, useState, type ReactElement } from 'react';

export interface ToastMessage {
  msg: string;
  yolo?: boolean;
}

export interface FlashToastOptions {
  yolo?: boolean;
  /** Milliseconds on screen; TOAST_MS when absent. */
  duration?: number;
}

export const TOAST_MS = 1600;
export const YOLO_TOAST_MS = 3000;
export const TASK_COMPLETE_TOAST_MS = 2400;

export function Toast({ message }: { message: ToastMessage | null }): ReactElement | null {
  if (!message) return null;
  if (message.yolo) {
    return (
      <div className="toast toast-yolo">
        <span className="toast-yolo-badge">YOLO</span>
        <span>{message.msg}</span>
      </div>
    );
  }
  return <div className="toast">{message.msg}</div>;
}

/**
 * One toast at a time: a new one replaces the shown one at once, and each is removed
 * after its own duration unless it was replaced before.
 */
export function useToast(): {
  toast: ToastMessage | null;
  flashToast: (msg: string, options?: FlashToastOptions) => void;
} {
  const [toast, setToast] = useState<ToastMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flashToast = useCallback((msg: string, options: FlashToastOptions = {}) => {
    if (timer.current !== null) clearTimeout(timer.current);
    const shown: ToastMessage = options.yolo ? { msg, yolo: true } : { msg };
    setToast(shown);
    timer.current = setTimeout(() => {
      timer.current = null;
      setToast((cur) => (cur === shown ? null : cur));
    }, options.duration ?? TOAST_MS);
  }, []);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  return { toast, flashToast };
}
