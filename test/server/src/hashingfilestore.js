// The TUS data store: files as @tus/file-store keeps them, hashed while the parts arrive, as a PUT is, so
// that a finished upload is not read again. A part that does not continue the hashed bytes (the server was
// restarted, or a part was cut after some of it was written) drops the running sums; the finished file is
// then read once more.
import fs from 'node:fs';
import { Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import { FileStore } from '@tus/file-store';
import { ERRORS } from '@tus/server';
import { Checksums } from './checksums.js';

export class HashingFileStore extends FileStore {
    constructor(options) {
        super(options);
        this.sums = new Map();
    }

    async write(readable, id, offset) {
        let sums = this.sums.get(id);
        if (offset === 0)
            sums = new Checksums();
        else if (!sums || sums.bytes !== offset)
            sums = null;
        this.sums.delete(id);
        let received = 0;
        const tap = new Transform({
            transform(chunk, _, callback) {
                received += chunk.length;
                if (sums)
                    sums.update(chunk);
                callback(null, chunk);
            },
        });
        try {
            await pipeline(readable, tap, fs.createWriteStream(this.resolve(id), { flags: 'r+', start: offset }));
        } catch {
            throw ERRORS.FILE_WRITE_ERROR;
        }
        if (sums)
            this.sums.set(id, sums);
        return offset + received;
    }

    // The checksums of the whole upload, or null when they must be computed from the file.
    takeChecksums(id, size) {
        const sums = this.sums.get(id);
        this.sums.delete(id);
        return sums && sums.bytes === size ? sums.digests() : null;
    }

    async remove(id) {
        this.sums.delete(id);
        return super.remove(id);
    }
}
