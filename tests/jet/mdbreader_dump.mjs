// Prints the rows of one table of a Jet file as JSON, read by the mdb-reader package:
//   node dump.mjs FILE TABLE COLUMN...
import MDBReader from "mdb-reader";
import { readFileSync } from "fs";

const [file, table, ...columns] = process.argv.slice(2);
const rows = new MDBReader(readFileSync(file)).getTable(table).getData({ columns });
console.log(JSON.stringify(rows.map((row) => columns.map((c) => row[c] ?? null))));
