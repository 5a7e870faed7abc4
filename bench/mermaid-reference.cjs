// Renders the diagrams that bench_Charts and bench_Diagrams wrote out (DIR/<kind>-<nn>.mmd, with Kestrana's
// own times beside each in <kind>-<nn>.ours: "wall-ms cpu-ms") with mermaid in one long-lived headless
// Chromium page, and prints per kind the median of mermaid's render times beside Kestrana's, with their
// ratio and the worst diagram's ratio.
//
// Each diagram is first checked with mermaid.parse (one that mermaid does not read is reported and not
// counted) and rendered once, all of them before any is timed, so that every kind's code is loaded and
// compiled. Then ROUNDS rounds run, each a pair: Kestrana's round (the COMMAND given after "--", which
// times every diagram again and rewrites the .ours files) and mermaid's round (every diagram rendered once,
// timed), so that both meet the machine in the same state. Each side's figure is the median of its rounds.
// Mermaid's is the time of mermaid.render measured in the page, and beside it the renderer's main-thread
// CPU time over the same render (the DevTools metric ThreadTime, read before and after). Without a
// COMMAND, Kestrana's times are the .ours files as they stand.
//
// Usage: node mermaid-reference.cjs DIR MODULES CHROMIUM [ROUNDS] [-- COMMAND...]
//   MODULES: the node_modules folder holding mermaid and puppeteer-core; CHROMIUM: the browser to drive.
'use strict';
const fs = require('fs');
const path = require('path');

const {spawnSync} = require('child_process');

const argv = process.argv.slice(2);
const dash = argv.indexOf('--');
const [dir, modules, chromium, roundsArg] = dash < 0 ? argv : argv.slice(0, dash);
const oursCommand = dash < 0 ? [] : argv.slice(dash + 1);
if (!dir || !modules || !chromium) {
    console.error('usage: node mermaid-reference.cjs DIR MODULES CHROMIUM [ROUNDS] [-- COMMAND...]');
    process.exit(2);
}
const kRounds = Math.max(1, Number(roundsArg) || 7);
// The kinds in the order the benchmarks report them; any other kind follows.
const kKindOrder = ['flowchart', 'sequence', 'class', 'state', 'er', 'gantt', 'pie', 'mindmap', 'timeline', 'gitgraph'];
const firstLine = (text) => String(text).split('\n').map((l) => l.trim()).filter(Boolean).join(' | ').slice(0, 200);

const median = (values) => {
    if (!values.length) return NaN;
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
};

// Kestrana's times of one diagram as its .ours file holds them, or null when it was not drawn.
function readOurs(name) {
    try {
        const [wall, cpu] = fs.readFileSync(path.join(dir, name + '.ours'), 'utf8').trim().split(/\s+/).map(Number);
        if (Number.isFinite(wall) && Number.isFinite(cpu)) return {wall, cpu};
    } catch (e) {
        // a diagram the benchmark did not draw has no times
    }
    return null;
}

// The diagrams in the order the benchmarks make them: [{kind, name, source, oursWall, oursCpu, times, cpu}].
function readSet() {
    const set = [];
    for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.mmd')).sort()) {
        const name = file.slice(0, -4);
        const dash = name.lastIndexOf('-');
        set.push({kind: name.slice(0, dash), name, source: fs.readFileSync(path.join(dir, file), 'utf8'),
                  oursWall: [], oursCpu: [], times: [], cpu: []});
    }
    return set;
}

// Kestrana's side of a round: its command rewrites the .ours files (none: they are read as they stand).
function oursRound(set) {
    if (oursCommand.length) {
        const run = spawnSync(oursCommand[0], oursCommand.slice(1), {stdio: ['ignore', 'ignore', 'inherit']});
        if (run.status !== 0) throw new Error(`${oursCommand.join(' ')} failed (${run.status})`);
    }
    for (const d of set) {
        const ours = readOurs(d.name);
        if (!ours) continue;
        d.oursWall.push(ours.wall);
        d.oursCpu.push(ours.cpu);
    }
}

async function main() {
    const puppeteer = require(path.resolve(modules, 'puppeteer-core'));
    const script = path.join(modules, 'mermaid', 'dist', 'mermaid.min.js');
    const version = JSON.parse(fs.readFileSync(path.join(modules, 'mermaid', 'package.json'), 'utf8')).version;
    const set = readSet();
    if (!set.length) {
        console.log(`mermaid reference: no diagrams in ${dir}`);
        return;
    }
    const browser = await puppeteer.launch({
        executablePath: chromium,
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--disable-extensions'],
    });
    try {
        const page = await browser.newPage();
        await page.setViewport({width: 800, height: 600});
        await page.setContent('<!doctype html><html><body></body></html>');
        await page.addScriptTag({path: script});
        await page.evaluate(() => window.mermaid.initialize({startOnLoad: false, securityLevel: 'strict'}));
        const cdp = await page.createCDPSession();
        await cdp.send('Performance.enable', {timeDomain: 'threadTicks'});
        const threadSeconds = async () => {
            const {metrics} = await cdp.send('Performance.getMetrics');
            const m = metrics.find((x) => x.name === 'ThreadTime');
            return m ? m.value : NaN;
        };
        let serial = 0;
        const render = (source) =>
            page.evaluate(async (id, text) => {
                const start = performance.now();
                try {
                    await window.mermaid.render(id, text);
                } catch (e) {
                    return {error: String((e && e.message) || e)};
                }
                return {ms: performance.now() - start};
            }, `m${++serial}`, source);

        for (const d of set) {
            d.error = await page.evaluate(async (text) => {
                try {
                    await window.mermaid.parse(text);
                    return null;
                } catch (e) {
                    return String((e && e.message) || e);
                }
            }, d.source);
            if (!d.error) d.error = (await render(d.source)).error;
        }
        for (let round = 0; round < kRounds; ++round) {
            oursRound(set);
            for (const d of set) {
                if (d.error) continue;
                const before = await threadSeconds();
                const r = await render(d.source);
                const after = await threadSeconds();
                if (r.error) {
                    d.error = r.error;
                    continue;
                }
                d.times.push(r.ms);
                d.cpu.push((after - before) * 1000);
            }
        }
        for (const d of set) {
            if (d.error) continue;
            d.ref = median(d.times);
            d.refCpu = median(d.cpu);
            d.ours = d.oursCpu.length === kRounds ? {wall: median(d.oursWall), cpu: median(d.oursCpu)} : null;
        }
        report(set, version);
    } finally {
        await browser.close();
    }
}

function report(set, version) {
    const bad = set.filter((d) => d.error);
    for (const d of bad) console.log(`mermaid does not read ${d.name}: ${firstLine(d.error)}`);
    const rank = (k) => (kKindOrder.includes(k) ? kKindOrder.indexOf(k) : kKindOrder.length);
    const kinds = [...new Set(set.map((d) => d.kind))].sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
    const f = (x) => (Number.isFinite(x) ? x.toFixed(2) : '-');
    const line = (cells) =>
        console.log(cells.map((c, i) => (i === 0 ? String(c).padEnd(10) : String(c).padStart(i === 7 ? 22 : 9))).join(' '));
    console.log(`mermaid ${version} in headless Chromium beside Kestrana (thread CPU under wine), ` +
                `each the median of ${kRounds} ${oursCommand.length ? 'alternated rounds' : 'renders'}, warm, ms:`);
    line(['kind', 'counted', 'mermaid', 'its cpu', 'ours cpu', 'ours wall', 'ratio', 'worst diagram ratio']);
    const counted = [];
    for (const kind of kinds) {
        const all = set.filter((d) => d.kind === kind);
        const ok = all.filter((d) => !d.error && d.ours && Number.isFinite(d.ref));
        counted.push(...ok);
        const ref = median(ok.map((d) => d.ref)), ours = median(ok.map((d) => d.ours.cpu));
        let worst = null;
        for (const d of ok) if (!worst || d.ours.cpu / d.ref > worst.ours.cpu / worst.ref) worst = d;
        line([kind, `${ok.length}/${all.length}`, f(ref), f(median(ok.map((d) => d.refCpu))), f(ours),
              f(median(ok.map((d) => d.ours.wall))), f(ours / ref) + 'x',
              worst ? `${worst.name} ${f(worst.ours.cpu / worst.ref)}x` : '-']);
    }
    const ref = median(counted.map((d) => d.ref)), ours = median(counted.map((d) => d.ours.cpu));
    let worst = null;
    for (const d of counted) if (!worst || d.ours.cpu / d.ref > worst.ours.cpu / worst.ref) worst = d;
    line(['all', `${counted.length}/${set.length}`, f(ref), f(median(counted.map((d) => d.refCpu))), f(ours),
          f(median(counted.map((d) => d.ours.wall))), f(ours / ref) + 'x',
          worst ? `${worst.name} ${f(worst.ours.cpu / worst.ref)}x` : '-']);
    // The diagrams nearest mermaid's time, each with both sides' figures.
    const worstTen = [...counted].sort((a, b) => b.ours.cpu / b.ref - a.ours.cpu / a.ref).slice(0, 10);
    console.log(`worst ${worstTen.length} diagrams: ` +
                worstTen.map((d) => `${d.name} ${f(d.ours.cpu / d.ref)}x (${f(d.ours.cpu)} / ${f(d.ref)} ms)`).join(', '));
    const sumRef = counted.reduce((s, d) => s + d.ref, 0), sumOurs = counted.reduce((s, d) => s + d.ours.cpu, 0);
    console.log(`over all ${counted.length} diagrams: mermaid ${sumRef.toFixed(0)} ms, ours ${sumOurs.toFixed(0)} ms: ` +
                `${(sumOurs / sumRef).toFixed(2)}x its time`);
}

main().catch((e) => {
    console.log(`mermaid reference: failed: ${String((e && e.message) || e).split('\n')[0]}`);
    process.exit(0);
});
