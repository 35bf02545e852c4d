// Content checksums of files: SHA1, MD5 and ADLER32, computed in one pass while data streams by.
import crypto from 'node:crypto';
import fs from 'node:fs';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';

export const ALGORITHMS = ['SHA1', 'MD5', 'ADLER32'];

class Adler32 {
    constructor() {
        this.a = 1;
        this.b = 0;
    }

    update(buf) {
        let a = this.a;
        let b = this.b;
        const n = buf.length;
        let i = 0;
        while (i < n) {
            // 5552 is the largest block for which the sums cannot overflow before the modulo.
            const end = Math.min(i + 5552, n);
            for (; i < end; i++) {
                a += buf[i];
                b += a;
            }
            a %= 65521;
            b %= 65521;
        }
        this.a = a;
        this.b = b;
    }

    // Without leading zeros, as the client writes it: checksums are compared as text.
    hex() {
        return (((this.b << 16) | this.a) >>> 0).toString(16);
    }
}

// The three checksums of data fed piece by piece, also across requests (the parts of a TUS upload).
export class Checksums {
    constructor() {
        this._sha1 = crypto.createHash('sha1');
        this._md5 = crypto.createHash('md5');
        this._adler = new Adler32();
        this.bytes = 0;
    }

    update(chunk) {
        this._sha1.update(chunk);
        this._md5.update(chunk);
        this._adler.update(chunk);
        this.bytes += chunk.length;
    }

    digests() {
        return { SHA1: this._sha1.digest('hex'), MD5: this._md5.digest('hex'), ADLER32: this._adler.hex() };
    }
}

export class ChecksumStream extends Transform {
    constructor() {
        super();
        this._sums = new Checksums();
    }

    get bytes() {
        return this._sums.bytes;
    }

    _transform(chunk, enc, cb) {
        this._sums.update(chunk);
        cb(null, chunk);
    }

    digests() {
        return this._sums.digests();
    }
}

export async function checksumFile(file) {
    return checksumStream(fs.createReadStream(file));
}

export async function checksumStream(stream) {
    const cs = new ChecksumStream();
    cs.resume();
    await pipeline(stream, cs);
    return cs.digests();
}

export function checksumBuffer(buf) {
    const sums = new Checksums();
    sums.update(buf);
    return sums.digests();
}

// "SHA1:abc MD5:def ADLER32:012" as the listing reports it, of the types given (all by default).
export function formatChecksums(sums, types = ALGORITHMS) {
    return ALGORITHMS.filter((a) => types.includes(a) && sums && sums[a]).map((a) => `${a}:${sums[a]}`).join(' ');
}

// Parses a request's "ALGORITHM:hex" header; null for an empty one.
export function parseChecksumHeader(value) {
    if (!value)
        return null;
    const m = /^([A-Za-z0-9-]+):([0-9a-fA-F]+)$/.exec(value.trim());
    if (!m)
        return { invalid: true, raw: value };
    return { algorithm: m[1].toUpperCase(), value: m[2].toLowerCase() };
}
