// Every request the server sees, with its headers and the status it got, for tests to read.
import fs from 'node:fs';

export class RequestLog {
    constructor(file, limit = 20000) {
        this.file = file;
        this.limit = limit;
        this.entries = [];
        this.seq = 0;
    }

    start(req) {
        const entry = {
            seq: ++this.seq,
            time: new Date().toISOString(),
            method: req.method,
            url: req.url,
            headers: { ...req.headers },
            remote: req.socket.remoteAddress,
            // The listener that received it: the main one, or the second origin of the same server.
            port: req.socket.localPort,
            status: null,
        };
        this.entries.push(entry);
        if (this.entries.length > this.limit)
            this.entries.splice(0, this.entries.length - this.limit);
        return entry;
    }

    finish(entry, res) {
        entry.status = res.statusCode;
        entry.responseHeaders = res.getHeaders();
        if (this.file) {
            try {
                fs.appendFileSync(this.file, JSON.stringify(entry) + '\n');
            } catch {
                // the log file is a convenience; the in-memory log is what tests read
            }
        }
    }

    since(seq) {
        return this.entries.filter((e) => e.seq > seq);
    }

    clear() {
        this.entries = [];
    }
}
