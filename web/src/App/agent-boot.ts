// Imported first by the entry script: the agent starts before the rest of the interface's
// code has run.
import { beginAgentStart } from './agent-start';

beginAgentStart();
