#!/usr/bin/env node
// A scripted stand-in for the Varnosil agent, for native, end-to-end and browser tests.
//
// Usage (the arguments after the scenario are ignored, so "desktop" may follow):
//   node tests/fake-agent.mjs /abs/scenario.json desktop
//   node tests/fake-agent.mjs --scenario-b64=<base64 of the scenario JSON> desktop
// The desktop shell splits VARNOSIL_CLI at white space, so paths must hold no blanks.
// Linux limits one argument to 128 KiB: put large scenarios in a file.
//
// A scenario is JSON: either a list of steps, or an object
//   {"steps": [...], "onEof": "exit"|"linger", "record": "/abs/file", "replies": [...]}
//
// Steps, run in order, each an object with one of these keys:
//   {"stdout": "text"}            raw write to standard output, no newline added;
//                                 with "repeat": n the text is written n times in one write
//   {"stdoutHex": "66ff0a"}       raw bytes (for invalid UTF-8)
//   {"numberedLines": {"count": n, "size": 100}}
//                                 n lines "000000000 xxx…" of that many bytes, as fast
//                                 as the pipe takes them (benchmarks)
//   {"stderr": "text"}            raw write to standard error ("repeat" as for stdout)
//   {"stderrHex": "..."}          raw bytes to standard error
//   {"sleep": ms}                 wait
//   {"spawnChild": true}          start a long-lived child (node, idle forever) in our
//                                 process group; its pid is recorded as {"childPid": n}
//   {"spawnChild": "detached"}    the same, but the child leads a session of its own
//   {"waitForLines": n}           wait until n input lines have been received in all
//   {"pauseInput": true}          stop reading standard input (the pipe fills up)
//   {"resumeInput": true}         read it again
//   {"waitForFile": "/abs/path"}  wait until that file exists
//   {"exit": code}                exit with that status
//   {"signal": "SIGTERM"}         kill ourselves with that signal (any signal name)
// After the last step the agent keeps running (see onEof).
//
// Options:
//   onEof   "exit" (default): exit 0 as soon as standard input ends, whatever step runs.
//           "linger": ignore the end of input and SIGTERM, run until killed or an
//           "exit"/"signal" step.
//   record  a file to which one JSON line is appended (synchronously) for each event:
//           {"start": pid} at start, {"line": "..."} for every input line received (the
//           line without its LF), {"childPid": n} for every spawned child.
//   recordTimes  true: each record also holds "at", the wall-clock time in milliseconds
//           (fractional) at which it happened (benchmarks).
//   replies a list of {"whenCmd": "desktop_resync", "send": ["line1", ...]}: when an input
//           line parses as a JSON object whose "cmd" equals whenCmd, each line of "send"
//           is written to standard output followed by "\n".
//
// Nothing but the scenario's own output is written to standard output. A bad scenario is
// reported on standard error and ends the agent with status 2.
import { spawn } from "node:child_process";
import { appendFileSync, existsSync, readFileSync, writeSync } from "node:fs";

function die(message) {
  try {
    writeSync(2, `fake-agent: ${message}\n`);
  } finally {
    process.exit(2);
  }
}

function loadScenario(argv) {
  let text;
  const inline = argv.find((a) => a.startsWith("--scenario-b64="));
  if (inline !== undefined) {
    text = Buffer.from(inline.slice("--scenario-b64=".length), "base64").toString("utf8");
  } else {
    const file = argv.find((a) => !a.startsWith("--") && a !== "desktop");
    if (file === undefined) die("no scenario given");
    try {
      text = readFileSync(file, "utf8");
    } catch (e) {
      die(`cannot read scenario ${file}: ${e.message}`);
    }
  }
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch (e) {
    die(`scenario is not JSON: ${e.message}`);
  }
  const scenario = Array.isArray(parsed) ? { steps: parsed } : parsed;
  if (scenario === null || typeof scenario !== "object" || !Array.isArray(scenario.steps ?? [])) {
    die("scenario must be a list of steps or an object with a steps list");
  }
  return {
    steps: scenario.steps ?? [],
    onEof: scenario.onEof ?? "exit",
    record: scenario.record,
    replies: scenario.replies ?? [],
    recordTimes: scenario.recordTimes === true,
  };
}

const scenario = loadScenario(process.argv.slice(2));

function record(obj) {
  if (scenario.recordTimes) obj.at = performance.timeOrigin + performance.now();
  if (scenario.record) appendFileSync(scenario.record, JSON.stringify(obj) + "\n");
}

// Blocking writes of whole buffers to a descriptor, whatever its mode.
function writeAll(fd, buf) {
  let off = 0;
  while (off < buf.length) {
    try {
      off += writeSync(fd, buf, off, buf.length - off);
    } catch (e) {
      if (e.code === "EAGAIN") continue;
      if (e.code === "EPIPE") return; // the reader has gone: drop the rest
      throw e;
    }
  }
}

// {"count": n, "size": bytes}: n lines "000000042 xxxx…" of `size` bytes each with the
// line feed, written in large chunks as fast as the pipe takes them.
function writeNumbered({ count, size = 100 }) {
  const pad = "x".repeat(Math.max(0, size - 11));
  const perChunk = Math.max(1, Math.floor(65536 / size));
  for (let i = 0; i < count; i += perChunk) {
    let chunk = "";
    for (let j = i; j < Math.min(count, i + perChunk); j++) chunk += `${String(j).padStart(9, "0")} ${pad}\n`;
    writeAll(1, Buffer.from(chunk, "utf8"));
  }
}

function textOf(step, key) {
  const repeat = step.repeat ?? 1;
  return Buffer.from(String(step[key]).repeat(repeat), "utf8");
}

// Input: complete lines are counted, recorded and answered.
let linesReceived = 0;
let lineWaiters = [];
let pending = Buffer.alloc(0);

function onLine(lineBuf) {
  const line = lineBuf.toString("utf8");
  linesReceived += 1;
  record({ line });
  let cmd;
  try {
    const obj = JSON.parse(line);
    if (obj !== null && typeof obj === "object") cmd = obj.cmd;
  } catch {
    // not JSON: recorded only
  }
  if (cmd !== undefined) {
    for (const rule of scenario.replies) {
      if (rule.whenCmd === cmd) {
        for (const out of rule.send ?? []) writeAll(1, Buffer.from(out + "\n", "utf8"));
      }
    }
  }
  const ready = lineWaiters.filter((w) => linesReceived >= w.n);
  lineWaiters = lineWaiters.filter((w) => linesReceived < w.n);
  for (const w of ready) w.resolve();
}

if (scenario.onEof === "linger") {
  process.on("SIGTERM", () => {});
  setInterval(() => {}, 1 << 30);
}

process.stdin.on("data", (chunk) => {
  pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
  let nl;
  while ((nl = pending.indexOf(0x0a)) >= 0) {
    onLine(pending.subarray(0, nl));
    pending = pending.subarray(nl + 1);
  }
});
process.stdin.on("end", () => {
  if (scenario.onEof !== "linger") process.exit(0);
});
process.stdin.on("error", () => {
  if (scenario.onEof !== "linger") process.exit(0);
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function run() {
  record({ start: process.pid });
  for (const step of scenario.steps) {
    if ("stdout" in step) writeAll(1, textOf(step, "stdout"));
    else if ("stdoutHex" in step) writeAll(1, Buffer.from(step.stdoutHex, "hex"));
    else if ("numberedLines" in step) writeNumbered(step.numberedLines);
    else if ("stderr" in step) writeAll(2, textOf(step, "stderr"));
    else if ("stderrHex" in step) writeAll(2, Buffer.from(step.stderrHex, "hex"));
    else if ("sleep" in step) await sleep(step.sleep);
    else if ("spawnChild" in step) {
      const detached = step.spawnChild === "detached";
      const child = spawn(process.execPath, ["-e", "setInterval(() => {}, 1e9)"], { stdio: "ignore", detached });
      child.unref();
      record({ childPid: child.pid });
    } else if ("waitForLines" in step) {
      if (linesReceived < step.waitForLines) {
        await new Promise((resolve) => lineWaiters.push({ n: step.waitForLines, resolve }));
      }
    } else if ("pauseInput" in step) process.stdin.pause();
    else if ("resumeInput" in step) process.stdin.resume();
    else if ("waitForFile" in step) {
      while (!existsSync(step.waitForFile)) await sleep(20);
    } else if ("exit" in step) process.exit(step.exit);
    else if ("signal" in step) {
      process.removeAllListeners(step.signal);
      process.kill(process.pid, step.signal);
      await sleep(1 << 30);
    } else die(`unknown step ${JSON.stringify(step)}`);
  }
}

run().catch((e) => die(e.stack ?? String(e)));
