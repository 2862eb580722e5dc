// The application process: relaunching it, for example after an update was installed.
import { invoke } from './index';

/**
 * Exits the application the ordinary way (the agent is stopped first) and starts it again
 * with the same arguments. The page goes away with the old window.
 */
export function relaunch(): Promise<void> {
  return invoke<void>('plugin:process|restart', {});
}
